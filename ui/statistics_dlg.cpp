/*
 * Builds read-only, tab-separated text of one document's image statistics. When the document's
 * source is open and can be compared, the text also holds the source's statistics and the measures
 * against it. The constructor measures once, sizes the window to the text and watches the source
 * through a QPointer and its destroyed signal. OnSourceClosed drops the comparison, and
 * ShowNumbers rewrites the whole text from the stored fields. Create must be called to place and
 * show the window.
 */
#include "ui/statistics_dlg.h"

#include <algorithm>

#include <QCloseEvent>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "document/dialog_units.h"
#include "document/lumivex_doc.h"
#include "ui/owner_client.h"

namespace {

// Below the place of the histogram window (5, 35 and 116 dialog units high).
constexpr int kTemplateX = 5;
constexpr int kTemplateY = 160;
// Columns start every this many characters: the longest value (17 digits, a
// point and a sign) and the longest name fit with room to spare.
constexpr int kColumnChars = 21;

QString Number(double value)
{
    return QString::fromStdString(RoundTripText(value));
}

// The statistics, one line per number: its name, then each image's value.
QStringList StatisticsLines(const std::vector<const ImageStatistics*>& columns, int block)
{
    // value is any callable that turns one ImageStatistics into text; each image adds a tab and
    // its text, so with a source a line reads name, tab, this image's value, tab, the source's
    // value.
    const auto line = [&](const QString& name, auto value) {
        QString text = name;
        for (const ImageStatistics* stats : columns)
            text += QLatin1Char('\t') + value(*stats);
        return text;
    };
    return {
        line(QStringLiteral("width"), [](const ImageStatistics& s) { return QString::number(s.width); }),
        line(QStringLiteral("height"), [](const ImageStatistics& s) { return QString::number(s.height); }),
        line(QStringLiteral("mean"), [](const ImageStatistics& s) { return Number(s.mean); }),
        line(QStringLiteral("std"), [](const ImageStatistics& s) { return Number(s.std); }),
        line(QStringLiteral("median"), [](const ImageStatistics& s) { return Number(s.median); }),
        line(QStringLiteral("min"), [](const ImageStatistics& s) { return QString::number(s.min); }),
        line(QStringLiteral("max"), [](const ImageStatistics& s) { return QString::number(s.max); }),
        line(QStringLiteral("entropy (bits)"), [](const ImageStatistics& s) { return Number(s.entropy); }),
        line(QStringLiteral("EME %1 x %1 (dB)").arg(block), [](const ImageStatistics& s) { return Number(s.eme); }),
    };
}

}  // namespace

CStatisticsDlg::CStatisticsDlg(CLumivexDoc* document, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_pDocument(document)
{
    setObjectName(QStringLiteral("CStatisticsDlg"));
    setModal(false);
    // The main window's keys (Open, Save As, New) work from here too.
    if (owner)
        addActions(owner->actions());
    setWindowTitle(QStringLiteral("Statistics - ") + document->GetTitle());

    m_pText = new QPlainTextEdit(this);
    m_pText->setObjectName(QStringLiteral("StatisticsText"));
    m_pText->setReadOnly(true);
    m_pText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_pText->setCursorWidth(0);  // nothing here is typed: no blinking caret
    m_pText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_pText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    const QFontMetrics metrics(m_pText->font());
    // The width is measured on the digit 0, which in a fixed font is the width of every character.
    m_pText->setTabStopDistance(metrics.horizontalAdvance(QLatin1Char('0')) * kColumnChars);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pText);

    const CDibImage& image = *document->m_pImage;
    m_pSource = document->SourceDocument();
    if (m_pSource) {
        m_strSourceTitle = m_pSource->GetTitle();
        const CDibImage* source = m_pSource->m_pImage.get();
        // When the source has no image, the note stays empty, so only this image's column is
        // shown, with no sentence under it.
        if (source && CanCompare(*source, image))
            m_comparison = CompareImages(*source, image);
        else
            m_strSourceNote = QString::fromStdString(source ? CannotCompareMessage(*source, image) : std::string());
        // m_pSource, a QPointer, turns null as the source is destroyed, and this connection
        // rewrites the text without the comparison.
        connect(m_pSource, &QObject::destroyed, this, &CStatisticsDlg::OnSourceClosed);
    } else if (!document->m_strElapsed.isEmpty()) {
        // A command's result whose source has closed before this window opened.
        m_strSourceNote = QStringLiteral("The image this one was made from has been closed: no measures against it.");
    }
    // The comparison already holds this image's statistics, so the image is measured once; m_stats
    // keeps them for the single-column text shown after the source closes.
    m_stats = m_comparison ? m_comparison->result : MeasureImage(image);
    ShowNumbers();

    const int lines = m_pText->document()->blockCount() + 2;
    const int columns = m_comparison ? 3 : 2;
    // The width is the name column plus one column per image, plus four characters: 46 digit
    // widths with one image, 67 with a source. The height adds the frame on both sides and 8
    // pixels.
    resize(metrics.horizontalAdvance(QLatin1Char('0')) * (kColumnChars * columns + 4),
           metrics.lineSpacing() * lines + 2 * m_pText->frameWidth() + 8);
}

void CStatisticsDlg::Create()
{
    const CDialogUnits units(font());
    // The offset is in dialog units of this window's font, so the place scales with the font.
    move(OwnerClientOrigin(parentWidget()) + QPoint(units.X(kTemplateX), units.Y(kTemplateY)));
    show();
    activateWindow();
}

QString CStatisticsDlg::Text() const
{
    return m_pText->toPlainText();
}

void CStatisticsDlg::reject()
{
}

void CStatisticsDlg::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

void CStatisticsDlg::OnSourceClosed()
{
    // Dropping the comparison makes ShowNumbers fall back to m_stats, which still holds this
    // image's statistics from the constructor; the title was saved then, because the source is
    // already going.
    m_comparison.reset();
    m_strSourceNote = QStringLiteral("The source, %1, has been closed: no measures against it.").arg(m_strSourceTitle);
    ShowNumbers();
}

void CStatisticsDlg::ShowNumbers()
{
    QStringList lines;
    if (m_comparison) {
        // The leading tab leaves the name column empty, so the headings sit over the value
        // columns.
        lines.append(QStringLiteral("\tthis image\tsource"));
        lines += StatisticsLines({&m_comparison->result, &m_comparison->source}, m_comparison->block);
        lines.append(QString());
        lines.append(QStringLiteral("Against the source, %1:").arg(m_strSourceTitle));
        lines.append(QStringLiteral("AMBE\t") + Number(m_comparison->ambe));
        // An empty psnr is shown as the identical-images sentence, and an empty ssim as the
        // too-small sentence, in place of a number.
        lines.append(QStringLiteral("PSNR (dB)\t") +
                     (m_comparison->psnr ? Number(*m_comparison->psnr) : QStringLiteral("inf (identical images)")));
        lines.append(QStringLiteral("SSIM\t") +
                     (m_comparison->ssim ? Number(*m_comparison->ssim) : QStringLiteral("none (below 11 x 11 pixels)")));
    } else {
        lines.append(QStringLiteral("\tthis image"));
        lines += StatisticsLines({&m_stats}, kDefaultEmeBlock);
        if (!m_strSourceNote.isEmpty()) {
            lines.append(QString());
            lines.append(m_strSourceNote);
        }
    }
    // The whole text is replaced each time, so a second call leaves no stale lines.
    m_pText->setPlainText(lines.join(QLatin1Char('\n')));
}
