// A dialog around one read-only text, Memo1: the base of the message,
// warning and error windows. Esc closes it.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QVBoxLayout;

class MemoDialog : public QDialog
{
    Q_OBJECT

public:
    QPlainTextEdit *Memo1 = nullptr;

    void setText(const QString &text);
    QString text() const;
    // Fills Memo1 and shows the dialog modally.
    void showMessage(const QString &text);

    static QPlainTextEdit *readOnlyMemo(const QString &name, QWidget *parent);

protected:
    MemoDialog(const QString &objectName, const QString &caption, QWidget *parent);
    void showEvent(QShowEvent *event) override;

    QVBoxLayout *mLayout = nullptr;
};
