// The one dialogue service: every message box, question, input prompt, file or folder chooser and
// modal custom dialog of the program goes through here.
//
// Use:
//     DialogService::information(tr("Saved."));                       // title = application name
//     if (DialogService::question(tr("Really Assign Transport to Buyer?"))) ...
//     auto name = DialogService::getText(tr("Rename"), tr("New name:"), old);   // nullopt = cancelled
//     QString file = DialogService::getOpenFileName(tr("Open"), dir, tr("PDF (*.pdf)"));
//     int r = DialogService::exec(&dialog);                             // instead of dialog.exec()
//
// Tests script the answers with a ScriptedDialogs object: while it lives, every dialogue must be
// the next one it expects (kind and a piece of its text); the queued answer is returned. Anything
// else is recorded as unexpected and answered with the safe default (No / Cancel / empty /
// Rejected) instead of blocking:
//     ScriptedDialogs dialogs;
//     dialogs.expectQuestion(u"Really Assign", true).expectMessage(DialogKind::Information, u"Marked");
//     ... drive the screen ...
//     QVERIFY2(dialogs.verify(), qPrintable(dialogs.report()));
// Without a script, on a platform nobody can click (offscreen, minimal) dialogues are never shown:
// they are answered with the safe default and listed by DialogService::unexpected(). Both cases also
// log a warning (category hb.dialogs), so a test can fail on them at once with
//     QTest::failOnWarning(QRegularExpression("dialogue"));
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace hb {

enum class DialogKind
{
    Information,
    Warning,
    Error,
    Question,
    Input,
    OpenFile,
    OpenFiles,
    SaveFile,
    Folder,
    Custom
};

QString dialogKindName(DialogKind kind);

// What the program asks.
struct DialogRequest
{
    DialogKind kind = DialogKind::Information;
    QString title;  // already defaulted to the application name for message boxes
    QString text;   // message, question, prompt label or chooser caption
    QString value;  // input default, start folder or file
    QString filter; // file chooser filter
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    bool showIcon = true; // false: plain box without icon
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    QDialog* dialog = nullptr; // Custom: the dialog to run
    QWidget* parent = nullptr;
};

// What the user answered.
struct DialogAnswer
{
    QMessageBox::StandardButton button = QMessageBox::NoButton; // message boxes and questions
    bool accepted = false;                                      // input, choosers, custom dialogs
    QString text;                                               // input text, chosen file or folder
    QStringList files;                                          // several chosen files
    int result = QDialog::Rejected;                             // custom dialogs
};

// Shows the dialogues; the program has the real one, tests a scripted one.
class DialogBackend
{
public:
    virtual ~DialogBackend() = default;
    virtual DialogAnswer show(const DialogRequest& request) = 0;
};

class DialogService
{
public:
    static void information(const QString& text, const QString& title = {}, QWidget* parent = nullptr);
    static void warning(const QString& text, const QString& title = {}, QWidget* parent = nullptr);
    static void error(const QString& text, const QString& title = {}, QWidget* parent = nullptr);
    // Yes/No question; true on Yes. A plain box has no icon and is centred on the screen.
    static bool question(const QString& text, const QString& title = {}, QWidget* parent = nullptr,
                         QMessageBox::StandardButton defaultButton = QMessageBox::Yes, bool plain = false);
    // Any set of buttons (Retry/Cancel, Yes/No/Cancel ...); returns the button pressed.
    static QMessageBox::StandardButton ask(QMessageBox::Icon icon, const QString& text, const QString& title,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
                                           QWidget* parent = nullptr);
    // One line of text; nullopt when cancelled.
    static std::optional<QString> getText(const QString& title, const QString& label, const QString& text = {},
                                          QLineEdit::EchoMode echo = QLineEdit::Normal, QWidget* parent = nullptr);
    // Choosers: an empty result (or list) means cancelled.
    static QString getOpenFileName(const QString& caption, const QString& dir = {}, const QString& filter = {},
                                   QWidget* parent = nullptr);
    static QStringList getOpenFileNames(const QString& caption, const QString& dir = {}, const QString& filter = {},
                                        QWidget* parent = nullptr);
    static QString getSaveFileName(const QString& caption, const QString& dir = {}, const QString& filter = {},
                                   QWidget* parent = nullptr);
    static QString getExistingDirectory(const QString& caption, const QString& dir = {}, QWidget* parent = nullptr);
    // Runs a modal dialog of the program; the caption (windowTitle) or objectName identifies it to scripts.
    static int exec(QDialog* dialog);

    // The lowest level: every call above ends here.
    static DialogAnswer show(DialogRequest request);

    // Installs a backend (nullptr: back to the default). The caller keeps ownership.
    static void setBackend(DialogBackend* backend);
    static DialogBackend* backend();

    // Dialogues answered by default because nobody could answer them (no script, offscreen platform).
    static QList<DialogRequest> unexpected();
    static void clearUnexpected();
};

// A scripted backend for tests; installs itself for its lifetime (and puts the previous one back).
class ScriptedDialogs : public DialogBackend
{
public:
    // How a custom dialog is driven: fill its fields, return the result code.
    using DialogScript = std::function<int(QDialog* dialog)>;

    ScriptedDialogs();
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    // The next dialogue is of this kind and its text (or title) contains textPart (empty: any text).
    ScriptedDialogs& expect(DialogKind kind, const QString& textPart, const DialogAnswer& answer = {});
    ScriptedDialogs& expectMessage(DialogKind kind, const QString& textPart);
    ScriptedDialogs& expectQuestion(const QString& textPart, bool yes);
    ScriptedDialogs& expectButton(const QString& textPart, QMessageBox::StandardButton button);
    ScriptedDialogs& expectInput(const QString& textPart, const std::optional<QString>& value);
    // OpenFile, SaveFile, Folder: the chosen path (empty: cancelled). OpenFiles: the paths.
    ScriptedDialogs& expectChoice(DialogKind kind, const QString& textPart, const QStringList& paths);
    ScriptedDialogs& expectDialog(const QString& titleOrObjectName, DialogScript script);

    // Everything shown, in order; the unexpected ones; expectations never met.
    const QList<DialogRequest>& shown() const { return m_shown; }
    const QList<DialogRequest>& unexpected() const { return m_unexpected; }
    QStringList pending() const;
    // True when every dialogue was expected and every expectation was met.
    bool verify() const;
    // A readable list of what went wrong, for the test's failure message.
    QString report() const;

    DialogAnswer show(const DialogRequest& request) override;

private:
    struct Expectation
    {
        DialogKind kind;
        QString textPart;
        DialogAnswer answer;
        DialogScript script;
        bool anyMessageBox;
    };
    QList<Expectation> m_queue;
    QList<DialogRequest> m_shown;
    QList<DialogRequest> m_unexpected;
    DialogBackend* m_previous;
};

// The safe answer to a dialogue nobody answered: No, Cancel, nothing chosen, Rejected.
DialogAnswer safeDefaultAnswer(const DialogRequest& request);

} // namespace hb
