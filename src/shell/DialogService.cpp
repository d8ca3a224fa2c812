/*
 * Routes every dialogue of the program through DialogService::show, which answers it in one of
 * three ways, tried in order: an installed DialogBackend, a real Qt dialog when a widget
 * application runs on a platform other than offscreen or minimal, or else the safe default answer
 * after a logged warning and a record in the unanswered list. The typed helpers each fill a
 * DialogRequest, call show and turn the DialogAnswer back into their own return type.
 * ScriptedDialogs is a backend that installs itself while it lives and matches each request
 * against the head of its expectation queue. The backend pointer and the unanswered list are
 * process-wide state.
 */
#include "DialogService.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLoggingCategory>
#include <QScreen>

namespace hb {

// Both warnings in this file use this category, so a test can fail on them.
Q_LOGGING_CATEGORY(lcDialogs, "hb.dialogs")

namespace {

// Not owned: setBackend only stores the pointer, and a ScriptedDialogs puts its predecessor back
// when destroyed.
DialogBackend* g_backend = nullptr;
// A function-local static, so the list is built on first use and never depends on the order of
// static initialisation.
QList<DialogRequest>& unanswered()
{
    static QList<DialogRequest> list;
    return list;
}

// A bare QCoreApplication or QGuiApplication cannot host widgets, so the cast fails. On offscreen
// and minimal nobody can click, and exec would block forever.
bool canShowRealDialogs()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

QMessageBox::Icon iconOf(const DialogRequest& r)
{
    // A plain box drops the icon whatever its kind. The default branch covers the non-message
    // kinds.
    if (!r.showIcon)
        return QMessageBox::NoIcon;
    switch (r.kind) {
    case DialogKind::Information:
        return QMessageBox::Information;
    case DialogKind::Warning:
        return QMessageBox::Warning;
    case DialogKind::Error:
        return QMessageBox::Critical;
    case DialogKind::Question:
        return QMessageBox::Question;
    default:
        return QMessageBox::NoIcon;
    }
}

DialogAnswer showReal(const DialogRequest& r)
{
    DialogAnswer a;
    // Without an explicit parent the active window is used, so the dialog sits over what the user
    // is looking at.
    QWidget* parent = r.parent ? r.parent : QApplication::activeWindow();
    switch (r.kind) {
    case DialogKind::Information:
    case DialogKind::Warning:
    case DialogKind::Error:
    case DialogKind::Question: {
        // A plain box has no parent, so it comes up centred on the screen.
        QMessageBox box(iconOf(r), r.title, r.text, r.buttons, r.showIcon ? parent : nullptr);
        // NoButton leaves the choice of the default button to QMessageBox.
        if (r.defaultButton != QMessageBox::NoButton)
            box.setDefaultButton(r.defaultButton);
        a.button = QMessageBox::StandardButton(box.exec());
        // Only Yes and Ok count as accepted. Retry, for example, is a real answer but leaves
        // accepted false; callers of ask read the button instead.
        a.accepted = a.button == QMessageBox::Yes || a.button == QMessageBox::Ok;
        return a;
    }
    case DialogKind::Input: {
        bool ok = false;
        a.text = QInputDialog::getText(parent, r.title, r.text, r.echo, r.value, &ok);
        // Accepted comes from the ok flag, so confirming an empty line still counts as accepted,
        // unlike the choosers below.
        a.accepted = ok;
        return a;
    }
    case DialogKind::OpenFile:
        a.text = QFileDialog::getOpenFileName(parent, r.text, r.value, r.filter);
        break;
    case DialogKind::OpenFiles:
        // A list result returns at once because text stays empty and the shared tail would call it
        // cancelled.
        a.files = QFileDialog::getOpenFileNames(parent, r.text, r.value, r.filter);
        a.accepted = !a.files.isEmpty();
        return a;
    case DialogKind::SaveFile:
        a.text = QFileDialog::getSaveFileName(parent, r.text, r.value, r.filter);
        break;
    case DialogKind::Folder:
        a.text = QFileDialog::getExistingDirectory(parent, r.text, r.value, QFileDialog::ShowDirsOnly);
        break;
    case DialogKind::Custom:
        // A Custom request without a dialog is answered Rejected without showing anything.
        a.result = r.dialog ? r.dialog->exec() : int(QDialog::Rejected);
        a.accepted = a.result == QDialog::Accepted;
        return a;
    }
    // Shared tail for OpenFile, SaveFile and Folder: an empty path means the chooser was
    // cancelled.
    a.accepted = !a.text.isEmpty();
    return a;
}

QString describe(const DialogRequest& r)
{
    // Example: a Question with text "Delete?" and title "App" gives Question "Delete?" (title
    // "App").
    QString d = dialogKindName(r.kind) + QStringLiteral(" \"") + r.text + u'"';
    if (!r.title.isEmpty())
        d += QStringLiteral(" (title \"") + r.title + QStringLiteral("\")");
    if (r.kind == DialogKind::Custom && r.dialog)
        d += QStringLiteral(" [") + r.dialog->objectName() + u']';
    return d;
}

} // namespace

QString dialogKindName(DialogKind kind)
{
    switch (kind) {
    case DialogKind::Information:
        return QStringLiteral("Information");
    case DialogKind::Warning:
        return QStringLiteral("Warning");
    case DialogKind::Error:
        return QStringLiteral("Error");
    case DialogKind::Question:
        return QStringLiteral("Question");
    case DialogKind::Input:
        return QStringLiteral("Input");
    case DialogKind::OpenFile:
        return QStringLiteral("OpenFile");
    case DialogKind::OpenFiles:
        return QStringLiteral("OpenFiles");
    case DialogKind::SaveFile:
        return QStringLiteral("SaveFile");
    case DialogKind::Folder:
        return QStringLiteral("Folder");
    case DialogKind::Custom:
        return QStringLiteral("Custom");
    }
    // Reached only for a value outside the enumerators, which yields an empty name.
    return {};
}

DialogAnswer safeDefaultAnswer(const DialogRequest& r)
{
    DialogAnswer a;
    switch (r.kind) {
    case DialogKind::Information:
    case DialogKind::Warning:
    case DialogKind::Error:
    case DialogKind::Question:
        // The first button present in this order wins. Yes|No gives No, Ok alone gives Ok, and
        // Yes|Retry matches none, so the button stays NoButton.
        for (QMessageBox::StandardButton b : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Abort,
                                              QMessageBox::Close, QMessageBox::Ignore, QMessageBox::Ok}) {
            if (r.buttons.testFlag(b)) {
                a.button = b;
                break;
            }
        }
        break;
    case DialogKind::Input:
        // The input default is returned as text, but accepted stays false, so getText still yields
        // nullopt.
        a.text = r.value;
        break;
    default:
        break;
    }
    // Every kind is reported as not accepted and Rejected, even when the chosen button is Ok.
    a.accepted = false;
    a.result = QDialog::Rejected;
    return a;
}

DialogAnswer DialogService::show(DialogRequest request)
{
    // Relies on the enum order, Information through Input. The message boxes and the input prompt
    // get the application name, while choosers and Custom keep an empty title. The request is a
    // copy, so the caller's request is untouched.
    if (request.title.isEmpty() && request.kind <= DialogKind::Input)
        request.title = QCoreApplication::applicationName();
    // A backend wins even where real dialogs could be shown, so scripted tests never block.
    if (g_backend)
        return g_backend->show(request);
    if (canShowRealDialogs())
        return showReal(request);
    qCWarning(lcDialogs).noquote() << "dialogue nobody can answer:" << describe(request);
    // Kept until clearUnexpected, so a test can inspect it afterwards.
    unanswered().append(request);
    return safeDefaultAnswer(request);
}

// The three message boxes differ only in their kind (icon and the answer a script expects).
static void showMessage(DialogKind kind, const QString& text, const QString& title, QWidget* parent)
{
    DialogRequest r;
    r.kind = kind;
    r.text = text;
    r.title = title;
    r.parent = parent;
    DialogService::show(r);
}

void DialogService::information(const QString& text, const QString& title, QWidget* parent)
{
    showMessage(DialogKind::Information, text, title, parent);
}

void DialogService::warning(const QString& text, const QString& title, QWidget* parent)
{
    showMessage(DialogKind::Warning, text, title, parent);
}

void DialogService::error(const QString& text, const QString& title, QWidget* parent)
{
    showMessage(DialogKind::Error, text, title, parent);
}

bool DialogService::question(const QString& text, const QString& title, QWidget* parent,
                             QMessageBox::StandardButton defaultButton, bool plain)
{
    DialogRequest r;
    r.kind = DialogKind::Question;
    r.text = text;
    r.title = title;
    r.parent = parent;
    // Fixed Yes/No buttons. When nobody answers, the safe default is No, so the question returns
    // false.
    r.buttons = QMessageBox::Yes | QMessageBox::No;
    r.defaultButton = defaultButton;
    r.showIcon = !plain;
    return show(r).button == QMessageBox::Yes;
}

QMessageBox::StandardButton DialogService::ask(QMessageBox::Icon icon, const QString& text, const QString& title,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton, QWidget* parent)
{
    DialogRequest r;
    switch (icon) {
    case QMessageBox::Warning:
        r.kind = DialogKind::Warning;
        break;
    case QMessageBox::Critical:
        r.kind = DialogKind::Error;
        break;
    case QMessageBox::Information:
        r.kind = DialogKind::Information;
        break;
    // NoIcon, Question and any other icon become Question. NoIcon also turns showIcon off, so such
    // a box shows without a parent.
    default:
        r.kind = DialogKind::Question;
        break;
    }
    r.showIcon = icon != QMessageBox::NoIcon;
    r.text = text;
    r.title = title;
    r.buttons = buttons;
    r.defaultButton = defaultButton;
    r.parent = parent;
    return show(r).button;
}

std::optional<QString> DialogService::getText(const QString& title, const QString& label, const QString& text,
                                              QLineEdit::EchoMode echo, QWidget* parent)
{
    DialogRequest r;
    r.kind = DialogKind::Input;
    r.title = title;
    // The prompt label goes in text, so scripts match on it as well as on the title.
    r.text = label;
    r.value = text;
    r.echo = echo;
    r.parent = parent;
    const DialogAnswer a = show(r);
    if (!a.accepted)
        return std::nullopt;
    return a.text;
}

// The caption goes in text and the start folder in value, matching what showReal passes to
// QFileDialog.
static DialogAnswer choose(DialogKind kind, const QString& caption, const QString& dir, const QString& filter,
                           QWidget* parent)
{
    DialogRequest r;
    r.kind = kind;
    r.text = caption;
    r.value = dir;
    r.filter = filter;
    r.parent = parent;
    return DialogService::show(r);
}

QString DialogService::getOpenFileName(const QString& caption, const QString& dir, const QString& filter,
                                       QWidget* parent)
{
    const DialogAnswer a = choose(DialogKind::OpenFile, caption, dir, filter, parent);
    // Cancelled or unanswered choosers come back as an empty string, as the header promises.
    return a.accepted ? a.text : QString();
}

QStringList DialogService::getOpenFileNames(const QString& caption, const QString& dir, const QString& filter,
                                            QWidget* parent)
{
    const DialogAnswer a = choose(DialogKind::OpenFiles, caption, dir, filter, parent);
    return a.accepted ? a.files : QStringList();
}

QString DialogService::getSaveFileName(const QString& caption, const QString& dir, const QString& filter,
                                       QWidget* parent)
{
    const DialogAnswer a = choose(DialogKind::SaveFile, caption, dir, filter, parent);
    return a.accepted ? a.text : QString();
}

QString DialogService::getExistingDirectory(const QString& caption, const QString& dir, QWidget* parent)
{
    const DialogAnswer a = choose(DialogKind::Folder, caption, dir, {}, parent);
    return a.accepted ? a.text : QString();
}

int DialogService::exec(QDialog* dialog)
{
    // A null dialog is answered Rejected without any request, so scripts never see it.
    if (!dialog)
        return QDialog::Rejected;
    DialogRequest r;
    r.kind = DialogKind::Custom;
    // A script can match on the window title here, or on the objectName through the dialog
    // pointer.
    r.text = dialog->windowTitle();
    r.value = dialog->objectName();
    r.dialog = dialog;
    r.parent = dialog->parentWidget();
    const DialogAnswer a = show(r);
    // Stored so that code reading dialog->result() sees the scripted or default result, just as
    // after a real exec.
    dialog->setResult(a.result);
    return a.result;
}

void DialogService::setBackend(DialogBackend* backend)
{
    g_backend = backend;
}

DialogBackend* DialogService::backend()
{
    return g_backend;
}

QList<DialogRequest> DialogService::unexpected()
{
    // Returns a copy, so clearing afterwards does not change what the caller holds.
    return unanswered();
}

void DialogService::clearUnexpected()
{
    unanswered().clear();
}

// ---- ScriptedDialogs

ScriptedDialogs::ScriptedDialogs() : m_previous(DialogService::backend())
{
    // The previous backend was saved first, so nested ScriptedDialogs objects stack and unwind in
    // reverse order.
    DialogService::setBackend(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    // Restores only while still installed, so a backend set later is not overwritten.
    if (DialogService::backend() == this)
        DialogService::setBackend(m_previous);
}

ScriptedDialogs& ScriptedDialogs::expect(DialogKind kind, const QString& textPart, const DialogAnswer& answer)
{
    // anyMessageBox is false, so the request's kind must equal this one exactly.
    m_queue.append(Expectation{kind, textPart, answer, {}, false});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::expectMessage(DialogKind kind, const QString& textPart)
{
    DialogAnswer a;
    a.button = QMessageBox::Ok;
    a.accepted = true;
    return expect(kind, textPart, a);
}

ScriptedDialogs& ScriptedDialogs::expectQuestion(const QString& textPart, bool yes)
{
    return expectButton(textPart, yes ? QMessageBox::Yes : QMessageBox::No);
}

ScriptedDialogs& ScriptedDialogs::expectButton(const QString& textPart, QMessageBox::StandardButton button)
{
    DialogAnswer a;
    a.button = button;
    // The same rule as showReal, so a scripted answer reads like a real one.
    a.accepted = button == QMessageBox::Yes || button == QMessageBox::Ok;
    // ask() turns the icon into the kind; a button answer fits a message box of any kind.
    m_queue.append(Expectation{DialogKind::Question, textPart, a, {}, true});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::expectInput(const QString& textPart, const std::optional<QString>& value)
{
    DialogAnswer a;
    a.accepted = value.has_value();
    // nullopt means cancelled, giving empty text and not accepted, which getText turns back into
    // nullopt.
    a.text = value.value_or(QString());
    return expect(DialogKind::Input, textPart, a);
}

ScriptedDialogs& ScriptedDialogs::expectChoice(DialogKind kind, const QString& textPart, const QStringList& paths)
{
    DialogAnswer a;
    a.files = paths;
    a.text = paths.value(0);
    // value(0) gives an empty string for an empty list. A list whose first path is empty counts as
    // cancelled too, so {""} means no choice.
    a.accepted = !paths.isEmpty() && !a.text.isEmpty();
    return expect(kind, textPart, a);
}

ScriptedDialogs& ScriptedDialogs::expectDialog(const QString& titleOrObjectName, DialogScript script)
{
    // The result comes from the script when the dialog is shown, not from a stored answer.
    m_queue.append(Expectation{DialogKind::Custom, titleOrObjectName, {}, std::move(script), false});
    return *this;
}

DialogAnswer ScriptedDialogs::show(const DialogRequest& request)
{
    // Every request is recorded, expected or not, in the order shown.
    m_shown.append(request);
    // Only the head of the queue is compared. A dialogue out of order is unexpected and consumes
    // nothing, so the queue stays in place for later matches.
    if (!m_queue.isEmpty()) {
        const Expectation& e = m_queue.constFirst();
        // For a button expectation, kind <= Question accepts any of the four message-box kinds.
        const bool kindOk = e.anyMessageBox ? request.kind <= DialogKind::Question : e.kind == request.kind;
        bool textOk = e.textPart.isEmpty() || request.text.contains(e.textPart) || request.title.contains(e.textPart);
        // A Custom request also matches on the exact objectName, since its text holds the window
        // title.
        if (request.kind == DialogKind::Custom && request.dialog && request.dialog->objectName() == e.textPart)
            textOk = true;
        if (kindOk && textOk) {
            const Expectation taken = m_queue.takeFirst();
            DialogAnswer a = taken.answer;
            if (request.kind == DialogKind::Custom) {
                // The script drives the dialog and returns its code. With no script or no dialog
                // the answer is Rejected, and accepted follows the result.
                a.result = taken.script && request.dialog ? taken.script(request.dialog) : int(QDialog::Rejected);
                a.accepted = a.result == QDialog::Accepted;
            }
            return a;
        }
    }
    // The unmatched expectation stays at the head, so verify will report it as never shown as
    // well.
    qCWarning(lcDialogs).noquote() << "unexpected dialogue:" << describe(request);
    m_unexpected.append(request);
    return safeDefaultAnswer(request);
}

QStringList ScriptedDialogs::pending() const
{
    QStringList out;
    // Lists unmet expectations in queue order, in the same form describe uses.
    for (const Expectation& e : m_queue)
        out.append(dialogKindName(e.kind) + QStringLiteral(" \"") + e.textPart + u'"');
    return out;
}

bool ScriptedDialogs::verify() const
{
    return m_unexpected.isEmpty() && m_queue.isEmpty();
}

QString ScriptedDialogs::report() const
{
    QStringList lines;
    for (const DialogRequest& r : m_unexpected)
        lines.append(QStringLiteral("unexpected: ") + describe(r));
    for (const QString& p : pending())
        lines.append(QStringLiteral("never shown: ") + p);
    // Unexpected dialogues come first, then unmet expectations, one per line. The text is empty
    // exactly when verify is true.
    return lines.join(u'\n');
}

} // namespace hb
