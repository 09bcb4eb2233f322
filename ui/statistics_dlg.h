// CStatisticsDlg: the window that shows a document's statistics and, for a
// command's result, its measures against the document it was made from.
//
// The numbers are those of measures/image_measures.h, worked out once when
// the window opens (a document's image never changes) and shown as read-only,
// selectable text: one line per number, its name, a tab, then the values, so
// a selection pastes into a spreadsheet as a table. For a result whose source
// document is open a second column holds the source's statistics, followed by
// AMBE, PSNR and SSIM of the result against it; when the source closes, the
// window says so and keeps this document's statistics alone.
//
// Like the histogram window it belongs to its document: it has no close box,
// ignores close requests and Escape, and goes when View > Statistics is chosen
// again or its document closes.
#pragma once

#include <optional>

#include <QDialog>
#include <QPointer>
#include <QString>

#include "measures/image_measures.h"

class CLumivexDoc;
class QPlainTextEdit;

class CStatisticsDlg : public QDialog {
    Q_OBJECT
public:
    // Measures document (which has gray pixels) and its source document, if
    // it has one open. owner is the main window, or null.
    CStatisticsDlg(CLumivexDoc* document, QWidget* owner = nullptr);

    // Places the window below the histogram window's place in the owner's
    // client area, shows and activates it.
    void Create();

    CLumivexDoc* Document() const { return m_pDocument; }
    // The text shown.
    QString Text() const;

public slots:
    // Escape does nothing: the window is removed only by its command or its document.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void OnSourceClosed();
    void ShowNumbers();

    CLumivexDoc* m_pDocument;
    QPointer<CLumivexDoc> m_pSource;
    QString m_strSourceTitle;
    // Why there is no source column: empty, or a sentence for the window.
    QString m_strSourceNote;
    ImageStatistics m_stats;
    std::optional<ImageComparison> m_comparison;
    QPlainTextEdit* m_pText = nullptr;
};
