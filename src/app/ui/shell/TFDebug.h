// The debug window ("Debug"): the SQL trace, one statement per line, while
// the window exists.
#pragma once

#include <QWidget>

class QPlainTextEdit;
class SqlTrace;

class TFDebug : public QWidget
{
    Q_OBJECT

public:
    // Becomes the trace's sink; the trace stops when the window goes.
    explicit TFDebug(SqlTrace &trace, QWidget *parent = nullptr);

    QPlainTextEdit *Memo1 = nullptr;
};
