/*
 * Wraps Qt's file dialogs for opening and saving pictures, and maps the chosen save filter to a
 * file type and the path to a matching extension. Both dialogs start in a folder shared across
 * calls, which Chosen updates with the folder of each accepted file. FileDialogs hands out the
 * object installed by SetFileDialogs, or a built-in instance when none is installed, so callers
 * reach the dialogs through one replaceable entry point.
 */
#include "document/file_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "core/message_texts.h"

namespace {

CFileDialogs g_standardDialogs;
// When null, FileDialogs falls back to g_standardDialogs.
CFileDialogs* g_pDialogs = nullptr;

// Both dialogs start in the folder last used by either, for the rest of the session.
QString& LastDirectory()
{
    // Empty until the first accepted choice; while empty, the dialogs are given no directory and
    // open where Qt places them.
    static QString directory;
    return directory;
}

QString Chosen(const QFileDialog& dialog)
{
    // value(0) is empty when nothing was selected, and the remembered folder then stays as it was.
    const QString path = dialog.selectedFiles().value(0);
    if (!path.isEmpty())
        LastDirectory() = QFileInfo(path).absolutePath();
    return path;
}

}  // namespace

QStringList OpenFileFilters()
{
    return {QStringLiteral("Images(bmp,jpeg) (*.bmp *.jpg *.jpeg)"),
            QStringLiteral("All images (*.bmp *.jpg *.jpeg *.png *.tif *.tiff *.pbm *.pgm *.ppm *.pnm)"),
            QStringLiteral("Jpeg images (*.jpeg *.jpg)"), QStringLiteral("Bmp images (*.bmp)")};
}

QStringList SaveFileFilters()
{
    // SaveFileTypeOf compares against entries 1 and 2 by position, so this order decides the
    // mapping.
    return {QStringLiteral("*.bmp"), QStringLiteral("PNG (*.png)"), QStringLiteral("TIFF (*.tif *.tiff)")};
}

ImageFileType SaveFileTypeOf(const QString& filter)
{
    const QStringList filters = SaveFileFilters();
    // Any other filter, the bare "*.bmp" or an empty string included, counts as BMP.
    if (filter == filters[1])
        return ImageFileType::Png;
    if (filter == filters[2])
        return ImageFileType::Tiff;
    return ImageFileType::Bmp;
}

QString SavePathFor(const QString& path, ImageFileType type)
{
    // PNG and TIFF look only at the file name and ignore case: "a.PNG" is kept, "a.jpg" becomes
    // "a.jpg.png".
    const QString name = QFileInfo(path).fileName();
    switch (type) {
    case ImageFileType::Png:
        return name.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".png");
    case ImageFileType::Tiff:
        return name.endsWith(QStringLiteral(".tif"), Qt::CaseInsensitive) ||
                       name.endsWith(QStringLiteral(".tiff"), Qt::CaseInsensitive)
                   ? path
                   : path + QStringLiteral(".tif");
    case ImageFileType::Bmp:
        break;
    }
    // The test is case-sensitive and looks at the whole path: "photo.BMP"
    // becomes "photo.BMP.bmp", a ".bmp" anywhere in a folder name adds nothing.
    return path.contains(QStringLiteral(".bmp")) ? path : path + QStringLiteral(".bmp");
}

QString CFileDialogs::GetOpenFileName(QWidget* parent, const QStringList& filters)
{
    QFileDialog dialog(parent, QStringLiteral("Open"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    // An empty filter list gives an empty string to select.
    dialog.selectNameFilter(filters.value(0));
    if (!LastDirectory().isEmpty())
        dialog.setDirectory(LastDirectory());
    // On cancel the result is an empty string and the remembered folder is unchanged.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return Chosen(dialog);
}

QString CFileDialogs::GetSaveFileName(QWidget* parent, const QString& proposedName, const QStringList& filters,
                                      QString* selectedFilter)
{
    QFileDialog dialog(parent, QStringLiteral("Save As"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.value(0));
    if (!LastDirectory().isEmpty())
        dialog.setDirectory(LastDirectory());
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // The filter is written only when the dialog is accepted and the caller asked for it.
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    return Chosen(dialog);
}

bool CFileDialogs::ConfirmReplace(QWidget* parent, const QString& path)
{
    const QString text = QString::fromUtf8(msg::kReplaceExisting).arg(QFileInfo(path).fileName());
    // No is the default button, so pressing Enter keeps the existing file.
    return QMessageBox::warning(parent, QStringLiteral("Save As"), text, QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes;
}

CFileDialogs& FileDialogs()
{
    return g_pDialogs ? *g_pDialogs : g_standardDialogs;
}

CFileDialogs* SetFileDialogs(CFileDialogs* dialogs)
{
    // The previous pointer is returned so a caller can restore it; passing null brings back the
    // built-in dialogs.
    CFileDialogs* previous = g_pDialogs;
    g_pDialogs = dialogs;
    return previous;
}
