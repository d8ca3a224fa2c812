// The login dialog's form: domain, user name and password; Enter is OK and Escape is Cancel in every box.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace hb {

class TfrmLoginBase : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLoginBase(QWidget* parent = nullptr);

    QComboBox* domainBox() const { return m_domain; }
    QLineEdit* userBox() const { return m_user; }
    QLineEdit* passwordBox() const { return m_password; }
    QCheckBox* rememberBox() const { return m_remember; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

    // OK: refused (with a message, the focus on the box) while the user name or the password is empty, so
    // that an empty password never goes to the server.
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QComboBox* m_domain;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QCheckBox* m_remember;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

} // namespace hb
