/*
 * Turns a list of Qt function keys into Ctrl+Shift hot keys that emit activated(key). setKeys
 * first releases the old keys, then tries grabX11. On X11 it looks up each key's keycode, grabs it
 * on the root window with every lock-key combination, and matches raw key presses in
 * nativeEventFilter. Without a reachable X display it creates one application-wide QShortcut per
 * key instead. m_keys and m_keycodes are kept parallel by index, and m_global tells release which
 * path to undo.
 */
#include "GlobalHotKeys.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QShortcut>
#include <QWidget>

#if defined(HB_HAVE_XCB) && __has_include(<QtGui/qguiapplication_platform.h>)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#define HB_HAVE_XCB_GRAB 1
#endif

Q_LOGGING_CATEGORY(lcHotKeys, "hb.hotkeys")

namespace hb {

namespace {

#ifdef HB_HAVE_XCB_GRAB
// Null on any non-xcb platform, which makes grabX11 fail and setKeys fall back to QShortcut.
xcb_connection_t* x11Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// X keysyms of F1 .. F12 are consecutive from 0xFFBE.
quint32 keysymOf(int qtKey)
{
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return 0xFFBE + quint32(qtKey - Qt::Key_F1);
    return 0;
}

constexpr quint16 kCtrlShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;
// Caps Lock and Num Lock (Mod2 on nearly every layout) must not stop the key from working.
constexpr quint16 kLockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
constexpr quint16 kRelevantMods =
    XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_1 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

xcb_window_t rootWindow(xcb_connection_t* c)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    return it.rem ? it.data->root : 0;
}

// Scans every keycode's keysym columns and returns the first keycode that carries the keysym; 0
// when none does or the mapping request fails.
quint8 keycodeOf(xcb_connection_t* c, quint32 keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    const quint8 first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, quint8(count)), nullptr);
    if (!reply)
        return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int per = reply->keysyms_per_keycode;
    quint8 found = 0;
    // The inner break only leaves the columns; the !found test stops the outer loop at the first
    // match.
    for (int k = 0; k < count && !found; ++k)
        for (int j = 0; j < per; ++j)
            if (syms[k * per + j] == keysym) {
                found = quint8(first + k);
                break;
            }
    // The xcb reply is malloc-allocated and must be released with free.
    free(reply);
    return found;
}
#endif

} // namespace

GlobalHotKeys::GlobalHotKeys(QWidget* window) : QObject(window), m_window(window) {}

GlobalHotKeys::~GlobalHotKeys()
{
    release();
}

void GlobalHotKeys::setKeys(const QList<int>& keys)
{
    release();
    m_keys = keys;
    // grabX11 succeeds as soon as the display and root window are reachable, even when some keys
    // got no keycode; those keys then get no shortcut either.
    if (grabX11(keys)) {
        m_global = true;
        qApp->installNativeEventFilter(this);
        return;
    }
    for (int key : keys) {
        // Qt::ApplicationShortcut makes the key fire whenever any window of the application is
        // active, not only m_window.
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key(key)), m_window);
        shortcut->setContext(Qt::ApplicationShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, key] { emit activated(key); });
        m_shortcuts << shortcut;
    }
}

bool GlobalHotKeys::grabX11(const QList<int>& keys)
{
#ifdef HB_HAVE_XCB_GRAB
    xcb_connection_t* c = x11Connection();
    if (!c)
        return false;
    const xcb_window_t root = rootWindow(c);
    if (!root)
        return false;
    m_keycodes.clear();
    for (int key : keys) {
        const quint8 code = keycodeOf(c, keysymOf(key));
        // A zero is stored too, so that index i here still matches m_keys[i] in nativeEventFilter.
        m_keycodes << code;
        if (!code)
            continue;
        // X matches the modifier state exactly, so each key is grabbed four times, with and
        // without Caps Lock and Mod2.
        for (quint16 lock : kLockMasks) {
            xcb_void_cookie_t cookie =
                xcb_grab_key_checked(c, 1, root, kCtrlShift | lock, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
                // Another program holds the combination; ours simply does not fire then.
                qCWarning(lcHotKeys) << "Hot key Ctrl+Shift+" << QKeySequence(key).toString()
                                     << "is taken by another program";
                free(error);
            }
        }
    }
    // Without a flush the grab requests may sit in the client buffer.
    xcb_flush(c);
    return true;
#else
    Q_UNUSED(keys);
    return false;
#endif
}

void GlobalHotKeys::release()
{
    // Deleting the shortcuts explicitly stops the old keys at once; they would otherwise live as
    // long as m_window.
    qDeleteAll(m_shortcuts);
    m_shortcuts.clear();
#ifdef HB_HAVE_XCB_GRAB
    if (m_global) {
        qApp->removeNativeEventFilter(this);
        if (xcb_connection_t* c = x11Connection()) {
            const xcb_window_t root = rootWindow(c);
            for (quint8 code : m_keycodes)
                if (code)
                    for (quint16 lock : kLockMasks)
                        xcb_ungrab_key(c, code, root, kCtrlShift | lock);
            xcb_flush(c);
        }
    }
#endif
    m_keycodes.clear();
    m_global = false;
}

bool GlobalHotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
#ifdef HB_HAVE_XCB_GRAB
    if (!m_global || eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The 0x80 bit only marks events delivered through SendEvent, so it is masked off before the
    // type is compared.
    if ((event->response_type & ~0x80) != XCB_KEY_PRESS)
        return false;
    auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
    // Lock and Mod2 are left out of the mask, so a press matches with Caps Lock or Num Lock on,
    // but not with Alt or Super also held.
    if ((press->state & kRelevantMods) != kCtrlShift)
        return false;
    // detail is the keycode. X keycodes are never 0, so entries for keys that were not grabbed
    // cannot match.
    const qsizetype i = m_keycodes.indexOf(press->detail);
    if (i < 0)
        return false;
    const int key = m_keys.at(i);
    // Not inside the X event dispatch: the handler may open dialogs.
    QMetaObject::invokeMethod(
        this, [this, key] { emit activated(key); }, Qt::QueuedConnection);
    // Returning true keeps the grabbed press from reaching Qt.
    return true;
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
    return false;
#endif
}

} // namespace hb
