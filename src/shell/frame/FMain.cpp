/*
 * Main window of the program. It builds its menus, takes documents handed over by a second
 * instance, passes file drops to the active job view and turns the global hot keys F1–F5 into
 * screen captures. attachSession stores the session and wires its signals to tab selection, status
 * text, caption and admin-menu updates; it also adds the report-settings items and a default mail
 * sender. Drops go from the drag events through handleDrop to the active view's filesDropped. Hot
 * keys go from GlobalHotKeys through captureHotKey to the properties dialog, the clipboard or
 * mail.
 */
#include "FMain.h"

#include "CaptureFrame.h"
#include "FMDIChildBase.h"
#include "GlobalHotKeys.h"
#include "platform/desktop/IniFile.h"
#include "platform/desktop/InstanceChannel.h"
#include "platform/desktop/SettingsStores.h"
#include "platform/middleware/HbError.h"
#include "session/DMainBASE.h"
#include "shell/DialogService.h"
#include "shell/SessionContext.h"
#include "shell/UCL.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QTime>
#include <QtEndian>

namespace hb {

namespace {

// The formats under which the desktop offers mail-item attachments: the descriptor supplies the
// names and the contents supply the bytes.
const QString kDescriptorFormat = QStringLiteral("application/x-qt-windows-mime;value=\"FileGroupDescriptorW\"");
const QString kContentsFormat = QStringLiteral("application/x-qt-windows-mime;value=\"FileContents\"");

// The file names of a FileGroupDescriptorW block: a 32-bit count, then 592-byte descriptors with the
// UTF-16 name (260 characters) at offset 72.
QStringList descriptorNames(const QByteArray& data)
{
    constexpr int kDescriptorSize = 592;
    constexpr int kNameOffset = 72;
    constexpr int kNameChars = 260;
    QStringList names;
    if (data.size() < 4)
        return names;
    const quint32 count = qFromLittleEndian<quint32>(data.constData());
    // For example, a count of 2 puts the names at offsets 76 and 668. A block too short for a full
    // 520-byte name field ends the loop, so a count larger than the data yields only the names
    // present.
    for (quint32 i = 0; i < count; ++i) {
        // The index is widened before multiplying so that a large count cannot wrap the offset.
        const qsizetype at = 4 + qsizetype(i) * kDescriptorSize + kNameOffset;
        if (at + kNameChars * 2 > data.size())
            break;
        QString name;
        // A name ends at its first zero character, or after 260 characters.
        for (int c = 0; c < kNameChars; ++c) {
            const char16_t ch = qFromLittleEndian<quint16>(data.constData() + at + c * 2);
            if (ch == 0)
                break;
            name += QChar(ch);
        }
        names << name;
    }
    return names;
}

// The extension of a dropped name, kept only when it is a plain one (letters and digits), so a name
// from the outside never decides where a file goes.
QString safeExtension(const QString& name)
{
    // For example, "scan.pdf" gives ".pdf", while "a.tar-gz", a non-ASCII suffix or a name without
    // a dot gives an empty extension.
    const QString suffix = QFileInfo(name).suffix();
    for (const QChar c : suffix)
        if (!c.isLetterOrNumber() || c.unicode() > 127)
            return {};
    return suffix.isEmpty() ? QString() : u'.' + suffix;
}

QString privateTempFolder()
{
    // The program's own temporary folder is private to the account (the shared system folder is not).
    const QString own = UCL::tempDir();
    // Falls back to the system temporary path when the program has no folder of its own.
    return own.isEmpty() ? UCL::sysTempPath() : own;
}

} // namespace

TfrmMain::TfrmMain(QWidget* parent) : TfrmMainBase(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(sessionContext().mainWindowCaption());
    setAcceptDrops(true);
    buildMenus();

    // A second instance hands its document over to this window.
    m_listener = new desktop::InstanceListener(this);
    // The listener gets handOverDocument's reply, which is 1 or 2.
    m_listener->setHandler([this](const QString& text) { return handOverDocument(text); });
    m_listener->listen(desktop::instanceServerName(QStringLiteral("TfrmMain"), QStringLiteral("Haulbook")));

    m_hotKeys = new GlobalHotKeys(this);
    connect(m_hotKeys, &GlobalHotKeys::activated, this, &TfrmMain::captureHotKey);
    // Registers F1–F4 now, plus F5 if a mail sender is already set; setMailSender repeats this.
    registerHotKeys();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::buildMenus()
{
    m_mnuFile = menuBar()->addMenu(tr("&File"));
    m_mnuFile->setObjectName(QStringLiteral("mnuFile"));
    m_mniExit = m_mnuFile->addAction(tr("E&xit"));
    m_mniExit->setObjectName(QStringLiteral("mniExit"));
    connect(m_mniExit, &QAction::triggered, this, &QWidget::close);

    m_mnuAdmin = menuBar()->addMenu(tr("&Admin"));
    m_mnuAdmin->setObjectName(QStringLiteral("mnuAdmin"));
    m_mnuMaintain = menuBar()->addMenu(tr("&Maintain"));
    m_mnuMaintain->setObjectName(QStringLiteral("mnuMaintain"));

    m_mnuHelp = menuBar()->addMenu(tr("&Help"));
    m_mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    m_mniWhatsNew = m_mnuHelp->addAction(tr("What is New..."));
    m_mniWhatsNew->setObjectName(QStringLiteral("mniWhatsNew"));
    connect(m_mniWhatsNew, &QAction::triggered, this, &TfrmMain::whatsNewExecute);
    m_mniAbout = m_mnuHelp->addAction(tr("&About..."));
    m_mniAbout->setObjectName(QStringLiteral("mniAbout"));
    connect(m_mniAbout, &QAction::triggered, this, &TfrmMain::aboutRequested);

    // Admin and Maintain start without items, so both titles stay hidden until a visible item is
    // added.
    updateMenuVisibility();
}

void TfrmMain::updateMenuVisibility()
{
    // Separators and hidden actions don't count, so a menu holding only those stays out of the
    // menu bar.
    auto hasItems = [](const QMenu* menu) {
        const auto actions = menu->actions();
        return std::any_of(actions.begin(), actions.end(),
                           [](const QAction* a) { return !a->isSeparator() && a->isVisible(); });
    };
    // Admin needs both the session's permission and a visible item; Maintain needs only a visible
    // item.
    m_mnuAdmin->menuAction()->setVisible(m_adminAllowed && hasItems(m_mnuAdmin));
    m_mnuMaintain->menuAction()->setVisible(hasItems(m_mnuMaintain));
}

void TfrmMain::attachSession(TdmMainBASE* session)
{
    m_session = session;
    connect(session, &TdmMainBASE::replaceJobTabs, this, &TfrmMain::replaceJobTabs);
    connect(session, &TdmMainBASE::selectFirstTab, this, &TfrmMain::selectFirstTab);
    connect(session, &TdmMainBASE::statusPanelText, this, &TfrmMain::setStatusText);
    connect(session, &TdmMainBASE::mainWindowCaptionChanged, this, &QWidget::setWindowTitle);
    connect(session, &TdmMainBASE::adminMenuVisible, this, [this](bool visible) {
        // The permission is stored so that later visibility updates keep honouring it.
        m_adminAllowed = visible;
        updateMenuVisibility();
    });
    connect(session, &TdmMainBASE::openFileRequested, this, [this](const QString& file) { handOverDocument(file); });
    connect(session, &TdmMainBASE::closeMainWindow, this, &QWidget::close);
    connect(session->socket(), &ClientSocket::readProgress, this, [this](qint64 expected, qint64 received) {
        if (!m_updateWindowOpen)
            setTransferProgress(expected, received);
    });

    // The report column layouts of this workstation, kept on the server for the user.
    if (!m_mniStoreReportSettings) {
        // The null check keeps a repeated attachSession from adding these two items twice. Once
        // they are added, updateMenuVisibility makes Maintain visible.
        m_mniStoreReportSettings = m_mnuMaintain->addAction(tr("Store report settings"));
        m_mniStoreReportSettings->setObjectName(QStringLiteral("mniStoreReportSettings"));
        // Each failure says why: which key or file, or what the server answered.
        connect(m_mniStoreReportSettings, &QAction::triggered, this, [this] {
            QString reason;
            if (!m_session->uploadSettings(reportSettingsKey(), true, &reason))
                DialogService::error(tr("Unable to store report settings") + QStringLiteral(":\n") + reason, {}, this);
        });
        m_mniRetrieveReportSettings = m_mnuMaintain->addAction(tr("Retrieve report settings"));
        m_mniRetrieveReportSettings->setObjectName(QStringLiteral("mniRetrieveReportSettings"));
        connect(m_mniRetrieveReportSettings, &QAction::triggered, this, [this] {
            QString reason;
            if (!m_session->downloadSettings(reportSettingsKey(), true, &reason))
                DialogService::error(tr("Unable to retrieve report settings") + QStringLiteral(":\n") + reason, {},
                                     this);
        });
        updateMenuVisibility();
    }

    // F5 mails through the session unless the program supplied its own sender.
    if (!m_mailSender)
        setMailSender(
            [this](const QString& to, const QString& subject, const QString& body, const QStringList& attachments) {
                // An HbError from the session becomes an error box and a false result; other
                // exceptions are not caught here.
                try {
                    m_session->sendEmail(to, to, body, subject, attachments.join(u','));
                    return true;
                } catch (const HbError& e) {
                    DialogService::error(e.message(), {}, this);
                    return false;
                }
            });
}

QString TfrmMain::reportSettingsKey()
{
    return UCL::registryRoot() + QStringLiteral("ReportColumns");
}

std::pair<QString, qint64> TfrmMain::parseHandOver(const QString& file)
{
    // Documents may come from either kind of path.
    QString name = file.mid(qMax(file.lastIndexOf(u'/'), file.lastIndexOf(u'\\')) + 1);
    // Only the last dot is cut and only the first underscore splits. "C:\Jobs\Orders_ 123.pdf"
    // gives tab "Orders" and number 123 after trimming. "Orders.pdf" gives {"Orders", -1}. "a_b_3"
    // gives tab "a" and -1, because "b_3" is not a number.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    const qsizetype bar = name.indexOf(u'_');
    if (bar < 0)
        return {name, -1};
    bool ok = false;
    const qint64 number = name.mid(bar + 1).trimmed().toLongLong(&ok);
    return {name.left(bar), ok ? number : -1};
}

int TfrmMain::handOverDocument(const QString& file)
{
    const auto [tab, number] = parseHandOver(file);
    // Back on screen first: a minimised MDI area does not keep the view it is asked to activate. Before
    // the login is verified the window stays hidden (the program shows it once the session is ready).
    if (!m_session || m_session->sessionReady()) {
        if (isMinimized())
            setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        show();
        raise();
        activateWindow();
    }
    selectTab(tab);
    // Reply 1 means the tab was selected; 2 means the active view also applied the key sub-filter.
    // A number of zero or below, including -1 for no number, never reaches the view.
    int reply = 1;
    if (number > 0)
        if (TfrmMDIChildBase* view = activeView(); view && view->applyKeySubFilter(number))
            reply = 2;
    return reply;
}

QString TfrmMain::whatsNewFile() const
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("SHARED/WhatsNew.pdf"));
}

void TfrmMain::whatsNewExecute()
{
    const QString file = whatsNewFile();
    if (!QFileInfo::exists(file)) {
        DialogService::error(tr("Error: Help File \"%1\" does not exist.").arg(QDir::toNativeSeparators(file)), {},
                             this);
        return;
    }
    UCL::shellStart(file);
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // The executable is being replaced: the program must stay until the update has finished.
    if (TdmMainBASE::updateInProgress() || m_updateWindowOpen) {
        // Ignoring the event keeps the window open; the base handler runs only when no update is
        // pending.
        event->ignore();
        return;
    }
    TfrmMainBase::closeEvent(event);
}

// ---- Drops

QString TfrmMain::dropFolder()
{
    // Saved drops go in an IMGDrop sub-folder of the private temporary folder; handleDrop creates
    // it when needed.
    return privateTempFolder() + QStringLiteral("IMGDrop") + QDir::separator();
}

bool TfrmMain::dropAllowed() const
{
    TfrmMDIChildBase* view = activeView();
    return view && view->acceptsFileDrops();
}

QStringList TfrmMain::handleDrop(const QMimeData* mime)
{
    // This check also guarantees that activeView() is non-null for the filesDropped call at the
    // end.
    if (!mime || !dropAllowed())
        return {};
    QStringList paths;

    // Files from the file manager.
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();

    // Copies are written only when no local file URL came with the drop, so file-manager drops
    // never write to the drop folder.
    if (paths.isEmpty()) {
        const QString folder = dropFolder();
        QDir().mkpath(folder);
        // Attachments of a mail item: saved by their position, with their own extension.
        if (mime->hasFormat(kDescriptorFormat)) {
            const QStringList names = descriptorNames(mime->data(kDescriptorFormat));
            const QByteArray contents = mime->data(kContentsFormat);
            // The desktop hands out the contents of the first attachment only.
            if (!names.isEmpty() && !contents.isEmpty()) {
                // The name is always "1" plus the checked extension, so each drop of this kind
                // replaces the previous copy.
                const QString target = folder + QStringLiteral("1") + safeExtension(names.first());
                QFile f(target);
                // A file that fails to open or is written only in part is not reported as dropped.
                if (f.open(QIODevice::WriteOnly) && f.write(contents) == contents.size())
                    paths << target;
            }
        }
        // A picture without attachments.
        if (paths.isEmpty() && mime->hasImage()) {
            const QImage image = qvariant_cast<QImage>(mime->imageData());
            // The name is the current seconds and milliseconds; for example, 14:03:07.042 gives
            // "07042.jpg".
            const QString target =
                folder + QTime::currentTime().toString(QStringLiteral("sszzz")) + QStringLiteral(".jpg");
            if (!image.isNull() && image.save(target, "JPG"))
                paths << target;
        }
    }
    if (!paths.isEmpty())
        activeView()->filesDropped(paths);
    return paths;
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* mime = event->mimeData();
    // These formats match the three sources handleDrop reads; a drag offering none of them is not
    // accepted.
    if (dropAllowed() && (mime->hasUrls() || mime->hasImage() || mime->hasFormat(kDescriptorFormat)))
        event->acceptProposedAction();
}

void TfrmMain::dragMoveEvent(QDragMoveEvent* event)
{
    // Checked on every move, so the cursor shows refusal once the view in front no longer takes
    // files.
    if (dropAllowed())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TfrmMain::dropEvent(QDropEvent* event)
{
    // The drop is accepted only when at least one file reached the view.
    if (!handleDrop(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

// ---- Screen capture

void TfrmMain::registerHotKeys()
{
    QList<int> keys{Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F4};
    if (m_mailSender)
        keys << Qt::Key_F5;
    m_hotKeys->setKeys(keys);
}

void TfrmMain::setMailSender(MailSender sender)
{
    m_mailSender = std::move(sender);
    registerHotKeys();
}

QString TfrmMain::supportMailAddress()
{
    const desktop::IniFile ini(desktop::installationIniPath());
    return ini.value(QStringLiteral("Support"), QStringLiteral("CaptureMail"),
                     QStringLiteral("support@haulbook.example"));
}

QImage TfrmMain::defaultPicture(int key, QPoint* origin) const
{
    // Each case also sets *origin to the screen position of the picture's top-left, so control
    // rectangles can be made relative to the picture.
    QScreen* screen = this->screen();
    switch (key) {
    case Qt::Key_F2:
        *origin = screen ? screen->geometry().topLeft() : QPoint();
        return screen ? screen->grabWindow(0).toImage() : QImage();
    case Qt::Key_F3:
        *origin = mapToGlobal(QPoint(0, 0));
        // F3 takes whatever image is on the clipboard, placed as if at the client area's top-left;
        // an empty clipboard gives a null image.
        return QGuiApplication::clipboard()->image();
    case Qt::Key_F1:
        // Maximised: the window without its frame borders.
        if (isMaximized() || !screen) {
            *origin = mapToGlobal(QPoint(0, 0));
            return const_cast<TfrmMain*>(this)->grab().toImage();
        }
        [[fallthrough]];
    default: {
        // Frame geometry includes the title bar and borders, so F1 on a window that is not
        // maximised, and F4 and F5, capture the whole framed window.
        const QRect r = frameGeometry();
        *origin = r.topLeft();
        QImage image = screen ? screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage() : QImage();
        // No access to the screen (some desktops refuse it): the window's own picture.
        if (image.isNull()) {
            *origin = mapToGlobal(QPoint(0, 0));
            image = const_cast<TfrmMain*>(this)->grab().toImage();
        }
        return image;
    }
    }
}

void TfrmMain::captureHotKey(int key)
{
    QPoint origin;
    QImage picture;
    // A supplied picture source replaces the grab. The origin is then the screen's top-left for F2
    // and the client area's top-left for every other key.
    if (m_pictureSource) {
        picture = m_pictureSource(key);
        QScreen* screen = this->screen();
        origin = key == Qt::Key_F2 && screen ? screen->geometry().topLeft() : mapToGlobal(QPoint(0, 0));
    } else {
        picture = defaultPicture(key, &origin);
    }
    // A null picture (refused grab, empty clipboard, no screen) ends the capture without a
    // message.
    if (picture.isNull())
        return;
    switch (key) {
    case Qt::Key_F1:
    case Qt::Key_F2:
    case Qt::Key_F3:
        captureWithProperties(picture, origin);
        break;
    case Qt::Key_F4:
        captureToClipboard(picture);
        break;
    case Qt::Key_F5:
        captureToMail(picture);
        break;
    default:
        break;
    }
}

void TfrmMain::captureWithProperties(const QImage& picture, QPoint origin)
{
    // Noted before the dialog opens, which closes any open menu.
    const QList<CaptureControl> controls = captureControls(this, activeView(), origin);
    TfrmCaptureProperties dialog(this);
    // Cancelling writes nothing; a failed write shows the reason from writeCapture.
    if (DialogService::exec(&dialog) != QDialog::Accepted)
        return;
    QString error;
    if (!writeCapture(picture, dialog.settings(), controls, &error))
        DialogService::error(error, {}, this);
}

void TfrmMain::captureToClipboard(const QImage& picture)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // The picture is stored both as JPEG bytes and as the image decoded from them, so pasting into
    // either format gives the same compressed picture. The clipboard takes ownership of the
    // QMimeData.
    picture.save(&buffer, "JPG");
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("image/jpeg"), jpeg);
    mime->setImageData(QImage::fromData(jpeg, "JPG"));
    QGuiApplication::clipboard()->setMimeData(mime);
}

void TfrmMain::captureToMail(const QImage& picture)
{
    if (!m_mailSender)
        return;
    // A fixed name in the private temporary folder, so each F5 overwrites the last one.
    const QString file = privateTempFolder() + QStringLiteral("screen.jpg");
    if (!picture.save(file, "JPG")) {
        DialogService::error(tr("Unable to write %1").arg(QDir::toNativeSeparators(file)), {}, this);
        return;
    }
    QString subject;
    // The subject is the title of an open modal dialog, else the active view's caption (its job
    // tab), else empty.
    if (QWidget* modal = QApplication::activeModalWidget())
        subject = modal->windowTitle();
    else if (TfrmMDIChildBase* view = activeView())
        subject = view->windowTitle();
    // The body is empty and the picture is the only attachment. The file is deleted as soon as the
    // sender returns, so the sender must be done with it by then.
    m_mailSender(supportMailAddress(), subject, QString(), {file});
    QFile::remove(file);
}

} // namespace hb
