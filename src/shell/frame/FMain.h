// The program's main window: the frame with the session wired in, the File / Admin / Maintain / Help
// menus, documents handed over by a second instance, dropped files and mail items, and the
// screen-capture hot keys.
#pragma once

#include "FMainBase.h"

#include <QImage>
#include <functional>

class QMenu;
class QAction;

namespace hb {

class TdmMainBASE;
class GlobalHotKeys;
namespace desktop {
class InstanceListener;
}

class TfrmMain : public TfrmMainBase
{
    Q_OBJECT
public:
    // Where screen captures come from, by hot key (Qt::Key_F1 .. Qt::Key_F5); a null image means
    // there is no picture (an empty clipboard).
    using PictureSource = std::function<QImage(int key)>;
    // Sends one e-mail with attachments; false when it could not be sent.
    using MailSender = std::function<bool(const QString& to, const QString& subject, const QString& body,
                                          const QStringList& attachments)>;

    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Connects the session's announcements to this window: tabs, first tab, status panel 0, caption,
    // Admin menu, the command line's document, closing, and the read progress (panel 1).
    void attachSession(TdmMainBASE* session);
    TdmMainBASE* session() const { return m_session; }

    // A document handed over by another instance ("<tab>_<number>.<ext>"): selects the tab and, with a
    // number above 0, applies the active view's key sub-filter. 2 when the sub-filter was applied, else 1.
    int handOverDocument(const QString& file);
    // The tab name and number of a handed-over document's name (number -1 when there is none).
    static std::pair<QString, qint64> parseHandOver(const QString& file);
    desktop::InstanceListener* instanceListener() const { return m_listener; }

    // While the update window is open the read progress belongs to it, and the window cannot close.
    void setUpdateWindowOpen(bool open) { m_updateWindowOpen = open; }
    bool updateWindowOpen() const { return m_updateWindowOpen; }

    // Menus that later features fill; a menu is shown only when it has at least one item.
    QMenu* adminMenu() const { return m_mnuAdmin; }
    QMenu* maintainMenu() const { return m_mnuMaintain; }
    // Refreshes which top-level menus are shown (after items were added or removed).
    void updateMenuVisibility();

    // The settings key that Maintain / Store and Retrieve report settings copy to and from the server.
    static QString reportSettingsKey();

    // Help / What is New: the PDF in the program folder's SHARED folder.
    QString whatsNewFile() const;

    // Screen capture (also reachable without the hot keys). key: Qt::Key_F1 .. Qt::Key_F5.
    void captureHotKey(int key);
    void setPictureSource(PictureSource source) { m_pictureSource = std::move(source); }
    // The e-mail operation F5 uses; without one F5 is not registered.
    void setMailSender(MailSender sender);
    static QString supportMailAddress();
    GlobalHotKeys* hotKeys() const { return m_hotKeys; }

    // Files, pictures and mail attachments dropped on the window, as files handed to the active view.
    // Returns the paths handed over (empty when the drop was not taken).
    QStringList handleDrop(const QMimeData* mime);
    // The folder dropped pictures and attachments are saved to ("IMGDrop" under the system temporary folder).
    static QString dropFolder();

signals:
    void aboutRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildMenus();
    void whatsNewExecute();
    void registerHotKeys();
    QImage defaultPicture(int key, QPoint* origin) const;
    void captureWithProperties(const QImage& picture, QPoint origin);
    void captureToClipboard(const QImage& picture);
    void captureToMail(const QImage& picture);
    bool dropAllowed() const;

    TdmMainBASE* m_session = nullptr;
    desktop::InstanceListener* m_listener;
    GlobalHotKeys* m_hotKeys;
    QMenu* m_mnuFile;
    QMenu* m_mnuAdmin;
    QMenu* m_mnuMaintain;
    QMenu* m_mnuHelp;
    QAction* m_mniExit;
    QAction* m_mniWhatsNew;
    QAction* m_mniAbout;
    QAction* m_mniStoreReportSettings = nullptr;
    QAction* m_mniRetrieveReportSettings = nullptr;
    bool m_adminAllowed = false;
    bool m_updateWindowOpen = false;
    PictureSource m_pictureSource;
    MailSender m_mailSender;
};

} // namespace hb
