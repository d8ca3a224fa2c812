/*
 * Records one frame of a demo: a picture of the screen plus the position and hint of every named
 * control and menu item, written to a folder as JPEG, INI layout and one RTF hint per control.
 * captureControls() walks either the active modal dialog or the main window with its active view,
 * then the open popups or the menu bar. It gives each item a unique section name and a rectangle
 * relative to origin. writeCapture() takes that list with CaptureSettings, creates the demo and
 * frame folders, saves the picture and, when asked, the layout and the hints converted by
 * hintRtf(). TfrmCaptureProperties edits those settings and will not close while the folder or
 * frame name is empty.
 */
#include "CaptureFrame.h"

#include "FMDIChildBase.h"
#include "platform/desktop/IniFile.h"
#include "shell/DialogService.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSaveFile>
#include <QSet>
#include <QSpinBox>

namespace hb {

namespace {

// Returns the first non-empty of tool tip, status tip and accessible description, or an empty
// string when the widget has none.
QString hintOf(const QWidget* w)
{
    if (!w->toolTip().isEmpty())
        return w->toolTip();
    if (!w->statusTip().isEmpty())
        return w->statusTip();
    return w->accessibleDescription();
}

QString actionHint(const QAction* a)
{
    if (!a->statusTip().isEmpty())
        return a->statusTip();
    // A QAction's tool tip defaults to its text without ampersands, so such a tool tip adds
    // nothing and is dropped. Text "&Open" with no tool tip of its own gives an empty hint.
    return a->toolTip() == QString(a->text()).remove(u'&') ? QString() : a->toolTip();
}

// Every visible, named widget below root (not below skip), as "<prefix><name>".
void addControls(QList<CaptureControl>& out, QSet<QString>& seen, QWidget* root, const QString& prefix, QPoint origin,
                 const QWidget* skip)
{
    // findChildren() searches the whole subtree, so nested widgets are found. Names starting with
    // qt_ belong to Qt's internal widgets and are left out.
    const auto children = root->findChildren<QWidget*>();
    for (QWidget* w : children) {
        if (w->isWindow() || !w->isVisible())
            continue;
        if (skip && (w == skip || skip->isAncestorOf(w)))
            continue;
        const QString name = w->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
            continue;
        const QString section = prefix + name;
        // The first widget with a given section wins. seen is shared across all calls of one
        // capture, so later duplicates are dropped.
        if (seen.contains(section))
            continue;
        seen.insert(section);
        // The rectangle is in global screen coordinates shifted by origin. A widget at global
        // (300, 200) with origin (100, 50) gets left 200 and top 150.
        const QRect r(w->mapToGlobal(QPoint(0, 0)) - origin, w->size());
        out.append({section, r, hintOf(w)});
    }
}

QString menuItemName(const QAction* a)
{
    if (!a->objectName().isEmpty())
        return a->objectName();
    // Without an object name the caption is used: "&Save As..." gives "Save As".
    return QString(a->text()).remove(u'&').remove(QLatin1String("...")).simplified();
}

void writeText(const QString& path, const QByteArray& bytes, bool& ok)
{
    QSaveFile f(path);
    // ok is checked first, so after one failed file the later calls write nothing. QSaveFile
    // replaces the target only on commit(), so a failed write leaves an older file intact.
    ok = ok && f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}

} // namespace

QList<CaptureControl> captureControls(QWidget* mainWindow, TfrmMDIChildBase* activeView, QPoint origin)
{
    QList<CaptureControl> out;
    QSet<QString> seen;
    // A modal dialog takes the main window's place: only its controls are taken, with the dialog's
    // object name as prefix, e.g. "frmCaptureProperties.edtFolder".
    if (QWidget* modal = QApplication::activeModalWidget()) {
        addControls(out, seen, modal, modal->objectName() + u'.', origin, nullptr);
    } else if (mainWindow) {
        // The job views behind the active one are "visible" too, only covered: none of the MDI area's
        // contents belong to the main window's own controls.
        QWidget* views = mainWindow->findChild<QMdiArea*>();
        // Without an MDI area, the active view itself is skipped here, so its controls come only
        // from the call below, under the view's own prefix.
        addControls(out, seen, mainWindow, mainWindow->objectName() + u'.', origin, views ? views : activeView);
        if (activeView)
            addControls(out, seen, activeView, activeView->objectName() + u'.', origin, nullptr);
    }

    // The open menu path: every popup on screen, else the main window's menu bar.
    QList<QMenu*> popups;
    // Visible QMenu popups are top-level widgets, so every open level of a cascading menu is
    // collected.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible())
            popups << menu;
    auto addItem = [&](const QAction* a, QRect r) {
        // Separators, hidden actions and actions without geometry are skipped. All items share the
        // "Menu." prefix, so an item named like one in another open menu is kept only once.
        if (a->isSeparator() || !a->isVisible() || r.isEmpty())
            return;
        const QString section = QStringLiteral("Menu.") + menuItemName(a);
        if (seen.contains(section))
            return;
        seen.insert(section);
        out.append({section, r, actionHint(a)});
    };
    if (!popups.isEmpty()) {
        for (QMenu* menu : popups)
            for (QAction* a : menu->actions())
                addItem(a, menu->actionGeometry(a).translated(menu->mapToGlobal(QPoint(0, 0)) - origin));
    } else if (auto* mw = qobject_cast<QMainWindow*>(mainWindow); mw && !QApplication::activeModalWidget()) {
        QMenuBar* bar = mw->menuBar();
        for (QAction* a : bar->actions())
            addItem(a, bar->actionGeometry(a).translated(bar->mapToGlobal(QPoint(0, 0)) - origin));
    }
    return out;
}

QString hintRtf(const QString& hint, const QFont& font, Qt::Alignment alignment)
{
    QString body;
    // Backslash and braces are escaped because they are RTF control characters. CR is dropped and
    // LF becomes a paragraph break, so CR LF yields one break.
    for (const QChar c : hint) {
        const ushort u = c.unicode();
        if (c == u'\\' || c == u'{' || c == u'}')
            body += u'\\' + QString(c);
        else if (c == u'\n')
            body += QStringLiteral("\\par ");
        else if (c == u'\r')
            continue;
        else if (u > 127)
            body += QStringLiteral("\\u%1?").arg(qint16(u));
        else
            body += c;
    }
    QString align = QStringLiteral("\\ql");
    // Horizontal centring is checked first, then right, then justify. Anything else, including
    // AlignLeft, stays \ql.
    if (alignment & Qt::AlignHCenter)
        align = QStringLiteral("\\qc");
    else if (alignment & Qt::AlignRight)
        align = QStringLiteral("\\qr");
    else if (alignment & Qt::AlignJustify)
        align = QStringLiteral("\\qj");
    // RTF font sizes are in half-points: 10 pt gives 20 and 10.5 pt gives 21. A font sized in
    // pixels has a pointSizeF() of -1, so 10 pt is assumed. The result is at least 2.
    const int halfPoints = qMax(2, qRound((font.pointSizeF() > 0 ? font.pointSizeF() : 10.0) * 2));
    QString style;
    if (font.bold())
        style += QStringLiteral("\\b");
    if (font.italic())
        style += QStringLiteral("\\i");
    if (font.underline())
        style += QStringLiteral("\\ul");
    QString family = font.family();
    // Backslashes, braces and semicolons are removed from the family name because they would end
    // or break the font table entry.
    family.remove(u'\\').remove(u'{').remove(u'}').remove(u';');
    // Example: family Arial, centred, 10 pt, bold, hint "Hi" gives a paragraph that reads
    // \pard\qc\f0\fs20\b Hi\par.
    return QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil %1;}}\n\\pard%2\\f0\\fs%3%4 %5\\par\n}\n")
        .arg(family, align)
        .arg(halfPoints)
        .arg(style, body);
}

bool writeCapture(const QImage& picture, const CaptureSettings& settings, const QList<CaptureControl>& controls,
                  QString* error)
{
    // Stores the message when the caller passed an error pointer and returns false, so every
    // failure path is a single return.
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    const QString folder = QDir::cleanPath(settings.folder);
    // cleanPath turns an empty folder into an empty string, so this test catches it. The frame
    // name only has to be non-blank.
    if (folder.isEmpty() || settings.frameName.trimmed().isEmpty())
        return fail(QObject::tr("A folder and a frame name are needed"));

    // A new demo: its shared folder and the demo description.
    if (!QFileInfo::exists(folder)) {
        // mkpath creates the demo folder together with its Shared sub-folder.
        if (!QDir().mkpath(folder + QStringLiteral("/Shared")))
            return fail(QObject::tr("Unable to create folder %1").arg(folder));
        desktop::IniFile demo(folder + QStringLiteral("/Demo.ini"));
        demo.setValue(QStringLiteral("General"), QStringLiteral("DemoName"), QStringLiteral("Untitled"));
        // The first frame is listed in FrameOrder with position 0.
        demo.setValue(QStringLiteral("FrameOrder"), settings.frameName, QStringLiteral("0"));
        if (!demo.save())
            return fail(QObject::tr("Unable to write %1").arg(demo.path()));
    }

    const QString frameFolder = folder + u'/' + settings.frameName;
    if (!QDir().mkpath(frameFolder))
        return fail(QObject::tr("Unable to create folder %1").arg(frameFolder));
    // Every frame folder holds its picture under the same file name, Frame.jpg.
    if (!picture.save(frameFolder + QStringLiteral("/Frame.jpg"), "JPG"))
        return fail(QObject::tr("Unable to write %1").arg(frameFolder + QStringLiteral("/Frame.jpg")));
    // Without saveLayout only the picture is written. Any earlier Frame.ini and hint files are
    // left as they are.
    if (!settings.saveLayout)
        return true;

    // The layout is written afresh for every capture of the frame.
    const QString iniPath = frameFolder + QStringLiteral("/Frame.ini");
    // Removing the old file means sections of controls from an earlier capture cannot survive into
    // the new layout.
    QFile::remove(iniPath);
    desktop::IniFile layout(iniPath);
    bool ok = true;
    for (const CaptureControl& c : controls) {
        layout.setValue(c.section, QStringLiteral("Left"), QString::number(c.rect.left()));
        layout.setValue(c.section, QStringLiteral("Top"), QString::number(c.rect.top()));
        layout.setValue(c.section, QStringLiteral("Width"), QString::number(c.rect.width()));
        layout.setValue(c.section, QStringLiteral("Height"), QString::number(c.rect.height()));
        // Booleans as the classic profile calls write them.
        layout.setValue(c.section, QStringLiteral("Shared"), QStringLiteral("0"));
        // Each hint goes to a file named after its section, e.g. "frmMain.btnOk.rtf". The text is
        // converted to Latin-1, but hintRtf() has already escaped everything above 127. Write
        // failures are collected in ok and reported after the layout is saved.
        writeText(frameFolder + u'/' + c.section + QStringLiteral(".rtf"),
                  hintRtf(c.hint, settings.hintFont, settings.alignment).toLatin1(), ok);
    }
    // The layout is saved even when a hint file failed, and either failure gives the same message.
    if (!layout.save() || !ok)
        return fail(QObject::tr("Unable to write the layout of %1").arg(frameFolder));
    return true;
}

// Builds the dialog in code. Every editor gets an object name, which captureControls() needs in
// order to list it when this dialog is the modal one being captured.
TfrmCaptureProperties::TfrmCaptureProperties(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCaptureProperties"));
    setWindowTitle(tr("Capture Properties"));

    m_folder = new QLineEdit(this);
    m_folder->setObjectName(QStringLiteral("edtFolder"));
    m_folder->setAccessibleName(tr("Target folder"));
    auto* browse = new QPushButton(tr("&Browse..."), this);
    browse->setObjectName(QStringLiteral("btnBrowse"));
    browse->setAccessibleName(tr("Browse for the target folder"));
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(browse);

    m_frameName = new QLineEdit(this);
    m_frameName->setObjectName(QStringLiteral("edtFrameName"));
    m_frameName->setAccessibleName(tr("Frame name"));
    m_font = new QFontComboBox(this);
    m_font->setObjectName(QStringLiteral("cbxHintFont"));
    m_font->setAccessibleName(tr("Hint font"));
    m_fontSize = new QSpinBox(this);
    m_fontSize->setObjectName(QStringLiteral("spnHintSize"));
    m_fontSize->setAccessibleName(tr("Hint font size"));
    // Hint sizes are limited to 6 to 72 points, starting at 10.
    m_fontSize->setRange(6, 72);
    m_fontSize->setValue(10);
    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(m_font, 1);
    fontRow->addWidget(m_fontSize);
    m_alignment = new QComboBox(this);
    m_alignment->setObjectName(QStringLiteral("cbxHintAlignment"));
    m_alignment->setAccessibleName(tr("Hint alignment"));
    // Each entry carries its Qt::Alignment value as int data, which settings() reads back and
    // setSettings() looks up.
    m_alignment->addItem(tr("Left"), int(Qt::AlignLeft));
    m_alignment->addItem(tr("Center"), int(Qt::AlignHCenter));
    m_alignment->addItem(tr("Right"), int(Qt::AlignRight));
    m_saveLayout = new QCheckBox(tr("Save control &layout"), this);
    m_saveLayout->setObjectName(QStringLiteral("chkSaveLayout"));
    m_saveLayout->setChecked(true);

    auto* form = new QFormLayout;
    form->addRow(tr("&Folder:"), folderRow);
    form->addRow(tr("F&rame name:"), m_frameName);
    form->addRow(tr("Hint f&ont:"), fontRow);
    form->addRow(tr("Hint &alignment:"), m_alignment);
    form->addRow(QString(), m_saveLayout);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(buttons);

    connect(browse, &QPushButton::clicked, this, &TfrmCaptureProperties::browse);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmCaptureProperties::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setTabOrder(m_folder, browse);
    setTabOrder(browse, m_frameName);
    setTabOrder(m_frameName, m_font);
    setTabOrder(m_font, m_fontSize);
    setTabOrder(m_fontSize, m_alignment);
    setTabOrder(m_alignment, m_saveLayout);
}

CaptureSettings TfrmCaptureProperties::settings() const
{
    CaptureSettings s;
    s.folder = m_folder->text().trimmed();
    s.frameName = m_frameName->text().trimmed();
    s.hintFont = m_font->currentFont();
    // The spin box's size overrides the point size of the font chosen in the combo box.
    s.hintFont.setPointSize(m_fontSize->value());
    s.alignment = Qt::Alignment(m_alignment->currentData().toInt());
    s.saveLayout = m_saveLayout->isChecked();
    return s;
}

void TfrmCaptureProperties::setSettings(const CaptureSettings& s)
{
    m_folder->setText(s.folder);
    m_frameName->setText(s.frameName);
    m_font->setCurrentFont(s.hintFont);
    // A font sized in pixels reports a point size of -1, so in that case the spin box keeps its
    // current value.
    if (s.hintFont.pointSize() > 0)
        m_fontSize->setValue(s.hintFont.pointSize());
    // Only the horizontal bits are looked up. A value with no entry, such as justify, selects the
    // first entry, Left.
    const int i = m_alignment->findData(int(s.alignment & Qt::AlignHorizontal_Mask));
    m_alignment->setCurrentIndex(i < 0 ? 0 : i);
    m_saveLayout->setChecked(s.saveLayout);
}

void TfrmCaptureProperties::accept()
{
    // The dialog stays open with focus on the first empty field. These are the same two values
    // writeCapture() requires.
    if (m_folder->text().trimmed().isEmpty()) {
        m_folder->setFocus();
        return;
    }
    if (m_frameName->text().trimmed().isEmpty()) {
        m_frameName->setFocus();
        return;
    }
    QDialog::accept();
}

void TfrmCaptureProperties::browse()
{
    const QString dir = DialogService::getExistingDirectory(tr("Target folder"), m_folder->text(), this);
    // A cancelled folder dialog returns an empty string, which leaves the field unchanged.
    if (!dir.isEmpty())
        m_folder->setText(QDir::toNativeSeparators(dir));
}

} // namespace hb
