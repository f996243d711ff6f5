// The login options: the login window's fields that stay the user's
// settings for the whole session, remembered per system user.
//
// Other subsystems read them here, never through the login window's
// widgets. The password is not an option and is never stored.
#pragma once

#include <QString>

#include <array>

class QSettings;

class SessionOptions
{
public:
    // Edit1, Edit3, Edit8..Edit14 as typed (index = the field's number).
    QString edit(int number) const;
    void setEdit(int number, const QString &value);
    // CheckBox1..CheckBox10.
    bool checkBox(int number) const;
    void setCheckBox(int number, bool checked);
    int edit13Top() const { return mEdit13Top; }
    void setEdit13Top(int top) { mEdit13Top = top; }

    QString login() const { return edit(1); }
    QString server() const { return edit(3); }
    QString windowWidth() const { return edit(8); }
    QString windowHeight() const { return edit(9); }
    QString autoForm() const { return edit(10); }
    QString agentInterval() const { return edit(11); }
    QString fixedCompany() const { return edit(12); }
    QString fixedCashRegister() const { return edit(13); }
    QString fixedPrinterPort() const { return edit(14); }
    bool swapTabAndEnter() const { return checkBox(1); }
    bool pointToComma() const { return checkBox(2); }
    bool clearAfterSave() const { return checkBox(3); }
    bool ediAgent() const { return checkBox(4); }
    bool upperCaseInput() const { return checkBox(5); }
    bool authorizeEveryTransaction() const { return checkBox(6); }
    bool emailAgent() const { return checkBox(7); }
    bool autoPrint() const { return checkBox(8); }
    bool automaticFormLayout() const { return checkBox(9); }
    bool autoCommit() const { return checkBox(10); }

    // The "TFAcesso" group of `settings`. The server is stored without a
    // password typed into it, and the file is owner-only.
    void load(QSettings &settings);
    void save(QSettings &settings) const;
    static QString storedServer(const QString &typed);

    static bool isStoredEdit(int number);

private:
    std::array<QString, 15> mEdits;
    std::array<bool, 11> mChecks{};
    int mEdit13Top = 0;
};
