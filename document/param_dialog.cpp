/*
 * Builds a modal parameter dialog from a command's dialog template and moves parameter values
 * between its controls and a value list. The constructor creates the widgets in template order,
 * sizes them in dialog units of the dialog's font, and records each one by control id. It then
 * fills the controls from the command's defaults. On accept, UpdateData parses every field into a
 * copy and stores the copy only if all of them parse. RunParamDialog shows the dialog through a
 * replaceable runner, and falls back to exec() when none is installed.
 */
#include "document/param_dialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/messages.h"
#include "document/dialog_units.h"

namespace {

ParamDialogRunner& Runner()
{
    // Function-local static, built on first use; while it tests false, RunParamDialog uses the
    // real exec().
    static ParamDialogRunner runner;
    return runner;
}

QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Fields are read up to 31 characters, as much as their buffer ever held.
constexpr int kFieldChars = 31;

}  // namespace

CParamDialog::CParamDialog(const CommandSpec& command, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowSystemMenuHint),
      m_command(command), m_values(command.Defaults())
{
    // Precondition: command.dialog must be set, since it is dereferenced without a check;
    // OnProcessingCommand only builds the dialog when it is.
    const DialogTemplate& layout = *command.dialog;
    setObjectName(ToQString(layout.className));
    setWindowTitle(ToQString(layout.caption));
    setModal(true);

    // Template coordinates are dialog units scaled by this dialog's font, so the fixed size
    // follows the font.
    const CDialogUnits units(font());
    setFixedSize(units.Size(layout.width, layout.height));

    // Widgets are created in template order, which is also their tab order.
    QWidget* previous = nullptr;
    for (const DialogControl& control : layout.controls) {
        QWidget* widget = nullptr;
        switch (control.kind) {
        case DialogControl::Kind::DefaultButton:
        case DialogControl::Kind::Button: {
            auto* button = new QPushButton(ToQString(control.text), this);
            // The default button accepts and any other button rejects; with several buttons of one
            // kind, the last one created is the one kept in the pointer.
            if (control.kind == DialogControl::Kind::DefaultButton) {
                button->setDefault(true);
                m_pOkButton = button;
                connect(button, &QPushButton::clicked, this, &CParamDialog::accept);
            } else {
                m_pCancelButton = button;
                connect(button, &QPushButton::clicked, this, &CParamDialog::reject);
            }
            widget = button;
            break;
        }
        case DialogControl::Kind::Label: {
            auto* label = new QLabel(ToQString(control.text), this);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setTextFormat(Qt::PlainText);
            widget = label;
            break;
        }
        case DialogControl::Kind::Edit:
            widget = new QLineEdit(this);
            break;
        case DialogControl::Kind::CheckBox:
            widget = new QCheckBox(ToQString(control.text), this);
            break;
        }
        QRect geometry = units.Rect(control.x, control.y, control.width, control.height);
        // A label whose text runs wider in this font than in the template's is
        // widened rather than cut ("Size of window =" must stay readable).
        if (control.kind == DialogControl::Kind::Label || control.kind == DialogControl::Kind::CheckBox)
            geometry.setWidth(std::max(geometry.width(), widget->sizeHint().width()));
        widget->setGeometry(geometry);
        // A control with a negative id is placed but cannot be found through Control(), so no
        // parameter can read or fill it.
        if (control.id >= 0)
            m_controls[control.id] = widget;
        // Widgets that take no focus, such as labels, stay out of the tab chain.
        if (widget->focusPolicy() != Qt::NoFocus) {
            if (previous)
                setTabOrder(previous, widget);
            previous = widget;
        }
    }

    WriteFields();
    // OK is the first control that takes the focus: Enter at once accepts the defaults.
    if (m_pOkButton)
        m_pOkButton->setFocus();
}

QWidget* CParamDialog::Control(int id) const
{
    const auto found = m_controls.find(id);
    return found == m_controls.end() ? nullptr : found->second;
}

void CParamDialog::WriteFields()
{
    for (std::size_t i = 0; i < m_command.params.size(); ++i) {
        const ParamSpec& param = m_command.params[i];
        // When no control has this id, both casts fail and the field is left as it is.
        QWidget* control = Control(param.controlId);
        if (auto* box = qobject_cast<QCheckBox*>(control))
            box->setChecked(AsBool(m_values[i]));
        else if (auto* edit = qobject_cast<QLineEdit*>(control))
            edit->setText(QString::fromStdString(FormatParamValue(m_values[i])));
    }
}

bool CParamDialog::UpdateData()
{
    // Works on a copy, so a rejected field discards every edit made in this pass. For example, if
    // the second of three fields fails, the new value of the first is not kept either.
    ParamValues values = m_values;
    for (std::size_t i = 0; i < m_command.params.size(); ++i) {
        const ParamSpec& param = m_command.params[i];
        QWidget* control = Control(param.controlId);
        auto* edit = qobject_cast<QLineEdit*>(control);
        std::string text;
        // A check box is read as the text "1" or "0". A parameter with no matching control passes
        // empty text to ReadParamField.
        if (auto* box = qobject_cast<QCheckBox*>(control))
            text = box->isChecked() ? "1" : "0";
        else if (edit)
            text = edit->text().left(kFieldChars).toStdString();
        // The first field that fails stops the loop and focuses its edit with the text selected,
        // so the user can retype it.
        if (const auto error = ReadParamField(param, text, values[i])) {
            ShowMessage(*error);
            if (edit) {
                edit->setFocus(Qt::OtherFocusReason);
                edit->selectAll();
            }
            return false;
        }
    }
    m_values = std::move(values);
    return true;
}

void CParamDialog::accept()
{
    // The dialog closes only when every field has parsed; otherwise it stays open on the bad
    // field.
    if (UpdateData())
        QDialog::accept();
}

ParamDialogRunner SetParamDialogRunner(ParamDialogRunner runner)
{
    // The current runner is moved out before the new one is installed, so the caller can put the
    // old one back afterwards.
    ParamDialogRunner previous = std::move(Runner());
    Runner() = std::move(runner);
    return previous;
}

bool RunParamDialog(CParamDialog& dialog)
{
    if (Runner())
        return Runner()(dialog);
    return dialog.exec() == QDialog::Accepted;
}
