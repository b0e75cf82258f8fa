#pragma once
// The search dialog of the preview window: asks for the text to find and whether letter case
// counts. The window's search command (FindButtonClick, defined in qrsearchdlg.cpp with
// GetTextSearch and SearchResultBoxClick) runs it and lists the matching pages.

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace talvik {

class TSearchDlg : public QDialog {
    Q_OBJECT
public:
    explicit TSearchDlg(QWidget* AOwner);

    void FormCreate();
    void SpeedButton1Click();  // Cancel
    void SpeedButton2Click();  // Search

    QString GetText() const;
    bool GetCase() const;
    // Whether the user asked to cancel; closing the dialog any other way than its two buttons
    // leaves it false, which counts as Search.
    bool cancel = false;

    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace talvik
