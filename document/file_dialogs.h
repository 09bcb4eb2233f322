// The file dialogs of Open and Save As, behind a seam.
//
// The program asks through FileDialogs(); tests install their own answers with
// SetFileDialogs so that nothing waits for a user.
#pragma once

#include <QString>
#include <QStringList>

#include "core/image_file_type.h"

class QWidget;

// The Open dialog's filters, the first selected initially.
QStringList OpenFileFilters();
// The Save As dialog's filters: BMP (first, selected initially), PNG, TIFF.
QStringList SaveFileFilters();
// The file type a Save As filter stands for (BMP for any other text).
ImageFileType SaveFileTypeOf(const QString& filter);
// The path Save As writes for the path the dialog confirmed and the type
// chosen. BMP: ".bmp" is added unless the path contains it anywhere (case
// matters). PNG and TIFF: ".png", or ".tif", is added unless the file name
// already ends in ".png", or ".tif" or ".tiff", in any case.
QString SavePathFor(const QString& path, ImageFileType type);

class CFileDialogs {
public:
    virtual ~CFileDialogs() = default;
    // The chosen file's full path, or empty when the user cancelled.
    virtual QString GetOpenFileName(QWidget* parent, const QStringList& filters);
    // The chosen full path, or empty when cancelled. proposedName is offered as
    // the file name; replacing an existing file needs the user's confirmation.
    // The first filter is selected initially; the one in use at the end goes to
    // *selectedFilter.
    virtual QString GetSaveFileName(QWidget* parent, const QString& proposedName, const QStringList& filters,
                                    QString* selectedFilter);
    // Asked when Save As had to add an extension to the confirmed name and the
    // resulting file exists: true replaces it.
    virtual bool ConfirmReplace(QWidget* parent, const QString& path);
};

CFileDialogs& FileDialogs();
// Installs dialogs (not owned) and returns the previous ones; null restores the real dialogs.
CFileDialogs* SetFileDialogs(CFileDialogs* dialogs);
