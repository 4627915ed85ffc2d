// The main window as its stored layout builds it: components, settings, wiring and focus order.
#include "fMain_.h"
#include "platform/TApplication.h"
#include "support/MessageBoxScript.h"
#include "support/ProgramRun.h"
#include "support/ProgramTexts.h"

#include <QApplication>
#include <QHeaderView>
#include <QStyleOption>
#include <QTest>

// Builds the program's real main form and compares what came out with literal values: positions,
// captions, fonts, data links, grid columns and Tab order. Qt Test calls init() and cleanup()
// around each test function and each data row, so every row works on a form of its own, reached
// through the global fMain. The slots ending in _data fill tables that the slot of the same name
// reads with QFETCH. Most tests inspect the form without showing it, while tabOrderAndFocus()
// shows it and so also sets off its activation.
class tst_MainWindow : public QObject {
    Q_OBJECT
private slots:
    // The order matters: program state is reset first, then the application object is made and
    // initialized, and only then is the form created. CreateForm() has to leave the new form in
    // fMain, since the tests dereference it without any other assignment.
    void init() {
        // A handler bound to a misspelt slot shows only as a warning: make it fail the test.
        QTest::failOnWarning(QRegularExpression("QObject::connect"));
        ResetProgramState();
        FApp = std::make_unique<TApplication>();
        FApp->Initialize();
        FApp->CreateForm(fMain);
    }
    // Runs after a failed check too, because QVERIFY and QCOMPARE only return from the test
    // function. The form goes before the application object that created it, and fMain is nulled
    // so that no dangling pointer reaches the next init().
    void cleanup() {
        delete fMain;
        fMain = nullptr;
        FApp.reset();
    }

    // Bounds are relative to the parent named in the row, not to the window: Button2 at 340,116
    // counts from the form, pMessage at 76,108 from GroupBox1.
    void components_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("parentName");
        QTest::addColumn<QRect>("bounds");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("GroupBox1") << "GroupBox1"
                                   << "TGroupBox"
                                   << "fMain" << QRect(4, 36, 321, 261) << "Módosítandó iktatószámok"
                                   << false;
        // The one row expected to be hidden. Its rectangle lies wholly inside that of DBGrid1, so
        // the two would overlap if it were shown.
        QTest::newRow("mLog") << "mLog"
                              << "TMemo"
                              << "GroupBox1" << QRect(8, 20, 305, 225) << "" << true;
        QTest::newRow("DBGrid1") << "DBGrid1"
                                 << "TDBGrid"
                                 << "GroupBox1" << QRect(6, 12, 311, 245) << "" << false;
        QTest::newRow("pMessage") << "pMessage"
                                  << "TPanel"
                                  << "GroupBox1" << QRect(76, 108, 185, 41) << "Kérem várjon..." << false;
        QTest::newRow("Button1") << "Button1"
                                 << "TButton"
                                 << "fMain" << QRect(340, 44, 100, 57) << "Év/sorszám módosítása" << false;
        QTest::newRow("Button2") << "Button2"
                                 << "TButton"
                                 << "fMain" << QRect(340, 116, 100, 25) << "Kilépés" << false;
        QTest::newRow("gbConnectionString")
            << "gbConnectionString"
            << "TGroupBox"
            << "fMain" << QRect(0, 0, 449, 33) << "Adatbázis kapcsolat neve" << false;
        QTest::newRow("lConn") << "lConn"
                               << "TLabel"
                               << "gbConnectionString" << QRect(9, 16, 33, 13) << "lConn" << false;
    }
    void components() {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QString, parentName);
        QFETCH(QRect, bounds);
        QFETCH(QString, caption);
        QFETCH(bool, hidden);
        // findChild() searches all levels, so it also finds controls nested in a group box. That
        // is why the direct parent is compared separately below.
        auto* w = fMain->findChild<QWidget*>(name);
        QVERIFY(w);
        QCOMPARE(QString(w->metaObject()->className()), className);
        QCOMPARE(w->parentWidget()->objectName(), parentName);
        QCOMPARE(w->geometry(), bounds);
        // isHidden() tells whether the control itself was hidden. isVisible() would be false for
        // all of them here, as the form has not been shown.
        QCOMPARE(w->isHidden(), hidden);
        QString shown;
        // Caption() is used for buttons because text() may hold an inserted line break: Button1 is
        // expected to have a one-line caption here, while window() finds a newline in its text. A
        // control that matches none of the casts leaves the string empty, which is what the rows
        // with an empty caption expect.
        if (auto* b = qobject_cast<TButton*>(w))
            shown = b->Caption();
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            shown = g->title();
        else if (auto* l = qobject_cast<QLabel*>(w))
            shown = l->text();
        QCOMPARE(shown, caption);
    }

    // The three queries refer to the database by name, so their DatabaseName must equal the one DB
    // carries. Creating the form must not open the connection by itself, hence the check that it
    // is still closed.
    void nonVisualComponents() {
        QCOMPARE(fMain->DB->DatabaseName(), QString("DB"));
        QVERIFY(!fMain->DB->LoginPrompt);
        QCOMPARE(fMain->DB->SessionName, QString("Default"));
        QVERIFY(!fMain->DB->Connected());
        for (TQuery* query : {fMain->q, fMain->qGeneral, fMain->qFranking})
            QCOMPARE(query->DatabaseName, QString("DB"));
        QCOMPARE(fMain->dsq->DataSet(), fMain->q);
        QVERIFY(fMain->Timer1->Enabled());
        QCOMPARE(fMain->Timer1->Interval(), 1000);
    }

    void window() {
        QCOMPARE(fMain->windowTitle(), QString("Trasvold"));
        QCOMPARE(fMain->pos(), QPoint(531, 272));
        const Qt::WindowFlags flags = fMain->windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QCOMPARE(fMain->font().family(), QString("MS Sans Serif"));
        QCOMPARE(fMain->font().pointSize(), 8);
        QVERIFY(fMain->pMessage->font().bold());
        QVERIFY(fMain->lConn->font().bold());
        // The wait panel lies above the grid.
        const QObjectList siblings = fMain->GroupBox1->children();
        // Qt keeps children in stacking order, the last on top. The panel's rectangle lies within
        // the grid's, so with a lower index it would be covered.
        QVERIFY(siblings.indexOf(fMain->pMessage) > siblings.indexOf(fMain->DBGrid1));
        QVERIFY(fMain->Button1->isDefault());
        QVERIFY(fMain->Button1->WordWrap());
        // A push button does not wrap its text by itself, so the two lines depend on a real
        // newline in it.
        QVERIFY(fMain->Button1->text().contains('\n'));
    }

    void grid() {
        TDBGrid* g = fMain->DBGrid1;
        QCOMPARE(g->Columns().size(), 2);
        QCOMPARE(g->Columns().at(0).FieldName, QString("SAVEDATE"));
        QCOMPARE(g->Columns().at(1).FieldName, QString("IKTATOSZAM"));
        QCOMPARE(g->model()->headerData(0, Qt::Horizontal).toString(), QString("Mentve"));
        QCOMPARE(g->model()->headerData(1, Qt::Horizontal).toString(), QString("Raziziszám"));
        // Two columns of 124 take 248 of the grid's 311 pixels, which leaves 63 for the row
        // header, the frame and a scroll bar.
        QCOMPARE(g->columnWidth(0), 124);
        QCOMPARE(g->columnWidth(1), 124);
        QCOMPARE(g->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(g->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(g->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(g->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
        // Cells and titles too wide for their column are cut at its edge, not shortened with "...".
        QCOMPARE(g->textElideMode(), Qt::ElideNone);
        QCOMPARE(g->horizontalHeader()->textElideMode(), Qt::ElideNone);
        QVERIFY(!g->verticalHeader()->isHidden());
    }

    // The widest texts of a listing, in the grid's own font and format, fit the stored column widths
    // within the cell's margins: a wider font cut the save dates.
    void gridTextsFit_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("title");
        // The date texts go through the model's own format constant, so a change of that format is
        // measured here without touching the rows.
        const QDateTime last(QDate(2026, 12, 31), QTime(23, 59, 59));
        QTest::newRow("latest save date") << 0 << last.toString(TDBGridModel::DateTimeFormat) << false;
        QTest::newRow("save date at ten")
            << 0 << QDateTime(QDate(2026, 1, 2), QTime(10, 0)).toString(TDBGridModel::DateTimeFormat)
            << false;
        QTest::newRow("widest number") << 1 << "2026/99999/9" << false;
        QTest::newRow("Mentve") << 0 << "Mentve" << true;
        QTest::newRow("Raziziszám") << 1 << "Raziziszám" << true;
    }
    void gridTextsFit() {
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(bool, title);
        TDBGrid* g = fMain->DBGrid1;
        QStyle* style = g->style();
        const QFontMetrics fm(g->font());
        int room = 0;
        // A title is measured in its header section: the style's label rectangle is the section
        // less the margins the style keeps for itself.
        if (title) {
            QHeaderView* header = g->horizontalHeader();
            QStyleOptionHeader opt;
            opt.initFrom(header);
            opt.rect = QRect(header->sectionViewportPosition(column), 0, header->sectionSize(column),
                             header->height());
            opt.text = text;
            opt.section = column;
            room = style->subElementRect(QStyle::SE_HeaderLabel, &opt, header).width();
        } else {
            // The cell as the table view lays it out: the grid line takes its last pixel, the text may use
            // all the rest but the margin the style keeps on either side.
            QStyleOptionViewItem opt;
            opt.initFrom(g);
            // With this set, the style gives the text all the space left in the cell. Without it
            // the rectangle shrinks to the text's own size, and the room would follow the text
            // instead of the column.
            opt.showDecorationSelected = true;
            opt.font = g->font();
            opt.fontMetrics = fm;
            opt.rect =
                QRect(g->columnViewportPosition(column), 0, g->columnWidth(column) - (g->showGrid() ? 1 : 0),
                      g->verticalHeader()->defaultSectionSize());
            // The style lays out a text only if this feature is set; filling in opt.text alone is
            // not enough.
            opt.features = QStyleOptionViewItem::HasDisplay;
            opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
            opt.text = text;
            // Item views draw text with this margin on both sides, so it is taken off twice. If
            // the metric were 2, the margin would be 3 and the room 6 pixels less than the
            // rectangle.
            const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 1;
            room = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, g).width() - 2 * margin;
        }
        // Ties the result to the stored width: a column that had been widened would otherwise let
        // a long text pass.
        QCOMPARE(g->columnWidth(column), 124);
        QVERIFY2(fm.horizontalAdvance(text) <= room,
                 qPrintable(QStringLiteral("\"%1\" is %2 pixels wide in %3, the cell has %4")
                                .arg(text)
                                .arg(fm.horizontalAdvance(text))
                                .arg(QFontInfo(g->font()).family())
                                .arg(room)));
    }

    // Every caption fits the stored bounds of its control, in the control's own font: the button's on
    // two lines.
    void captionsFit_data() {
        // The lines column holds the number of text lines expected, not a limit. The memo and the
        // grid have no row because they carry no caption.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("lines");
        QTest::newRow("GroupBox1") << "GroupBox1" << 1;
        QTest::newRow("pMessage") << "pMessage" << 1;
        QTest::newRow("Button1") << "Button1" << 2;
        QTest::newRow("Button2") << "Button2" << 1;
        QTest::newRow("gbConnectionString") << "gbConnectionString" << 1;
        QTest::newRow("lConn") << "lConn" << 1;
    }
    void captionsFit() {
        QFETCH(QString, name);
        QFETCH(int, lines);
        auto* w = fMain->findChild<QWidget*>(name);
        QVERIFY(w);
        const QFontMetrics fm(w->font());
        QString text;
        QRect room;
        if (auto* b = qobject_cast<TButton*>(w)) {
            // Here text() is wanted rather than Caption(), since the line break decides both width
            // and height.
            text = b->text();
            QStyleOptionButton opt;
            opt.initFrom(b);
            // A style may reserve space for the frame of a default button, which leaves less for
            // the text, so the option must carry the button's real state.
            if (b->isDefault()) opt.features |= QStyleOptionButton::DefaultButton;
            if (b->autoDefault()) opt.features |= QStyleOptionButton::AutoDefaultButton;
            opt.text = text;
            room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            text = g->title();
            QStyleOptionGroupBox opt;
            opt.initFrom(g);
            opt.text = text;
            opt.textAlignment = g->alignment();
            opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
            opt.lineWidth = 1;
            const QRect label =
                g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
            // For a title the position counts as well: a label that reaches past the edge of the
            // box is cut even when the text fits the label itself.
            QVERIFY2(g->rect().contains(label), qPrintable(QStringLiteral("title at %1,%2 %3x%4")
                                                               .arg(label.x())
                                                               .arg(label.y())
                                                               .arg(label.width())
                                                               .arg(label.height())));
            room = label;
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            text = l->text();
            room = l->contentsRect().marginsRemoved(
                QMargins(l->margin(), l->margin(), l->margin(), l->margin()));
        }
        QCOMPARE(text.count(u'\n') + 1, lines);
        // The width is that of the widest line and the height that of all lines together, so
        // Button1 must fit both of its lines. The flag keeps an ampersand that marks a shortcut
        // from being counted as a drawn character.
        const QSize size = fm.size(Qt::TextShowMnemonic, text);
        QVERIFY2(size.width() <= room.width() && size.height() <= room.height(),
                 qPrintable(QStringLiteral("\"%1\" needs %2x%3 in %4, the control has %5x%6")
                                .arg(text)
                                .arg(size.width())
                                .arg(size.height())
                                .arg(QFontInfo(w->font()).family())
                                .arg(room.width())
                                .arg(room.height())));
    }

    void tabOrderAndFocus() {
        // Shown without a nemor.ini beside it, activation stops at its error box.
        MessageBoxScript script;
        // The expectation must stand before show(), because the box appears during the activation
        // that show() brings about.
        script.Expect(kErrorTitle, kNoIni, QMessageBox::Critical, MessageBoxScript::OkOnly, QMessageBox::Ok);
        FApp->SetExeName(FFolder.ExePath());
        fMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(fMain));
        // The box has to be gone before the focus is tested, since a modal box keeps keyboard
        // input from the form. The form is then activated again, as focusWidget() is null while no
        // window of the program has the focus and the loop below dereferences it.
        QTRY_VERIFY(script.Done());
        fMain->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(fMain));
        fMain->DBGrid1->setFocus();
        QStringList order;
        // There are three stops but four readings, so the last one proves that Tab wraps round:
        // DBGrid1, Button1, Button2, then DBGrid1 again. Each name is noted before the key is
        // sent.
        for (int i = 0; i < 4; ++i) {
            order << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(order, (QStringList{"DBGrid1", "Button1", "Button2", "DBGrid1"}));
        for (QWidget* c :
             {static_cast<QWidget*>(fMain->GroupBox1), static_cast<QWidget*>(fMain->gbConnectionString),
              static_cast<QWidget*>(fMain->pMessage), static_cast<QWidget*>(fMain->lConn)})
            QCOMPARE(c->focusPolicy(), Qt::NoFocus);
        QTRY_VERIFY(script.Done());
        // The missing settings file must also end the program. The form stays usable after that,
        // which is why the focus checks above could still run.
        QVERIFY(FApp->Terminated());
        fMain->hide();
    }

private:
    // Held by pointer so that init() can make a new one for each row and cleanup() can drop it
    // once the form is deleted.
    std::unique_ptr<TApplication> FApp;
    // Unlike FApp, this lives as long as the test object and is shared by all rows.
    ProgramFolder FFolder;
};

// Supplies main() with the QApplication that widgets need. The moc include after it is required
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(tst_MainWindow)
#include "tst_MainWindow.moc"
