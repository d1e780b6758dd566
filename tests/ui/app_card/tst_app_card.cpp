/*
 * Checks an application card in two settings. The tests of states, layout and drawing put a card
 * on a bare TestHost, change the temporary install folders and read the card's widgets and painted
 * pixels. The tests of actions open the whole launcher window on a local catalogue and a fake
 * Drive and press its buttons by mouse or key. Fake installers and uninstallers can wait for a go
 * file, which holds a card in mid-operation until the test releases it. Fixtures are built anew
 * for each test, and cleanup() waits for the worker threads to end before it takes them down.
 */
#include "app_manager/app_manager.h"
#include "clear_proxy_environment.h"
#include "image/icon_decoding.h"
#include "launcher_test_support.h"
#include "main/app_launcher.h"
#include "operations/worker_threads.h"
#include "support_servers/fake_drive_service.h"
#include "ui/app_card/app_card.h"
#include "ui/app_card/card_host.h"
#include "ui/common/launcher_style.h"
#include "ui/common/qt_message_boxes.h"
#include "ui/common/theme.h"
#include "work_wait.h"

#include <QAccessible>
#include <QDir>
#include <QFile>

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

// Lets the `latest` column of states_data() hold an optional string, so that a row can tell an
// entry without a latest version from one with an empty text.
Q_DECLARE_METATYPE(std::optional<QString>)

using namespace std::chrono_literals;

namespace {

// The reason given when an operation is refused. Tests fill in the application's title and put the
// line for the refused action before it, as in "Failed to install Second:" followed by "Second is
// busy: ...".
const QString BUSY = QStringLiteral("%1 is busy: another operation on it is still running.");

// The fill of the action button while it offers an update. A plain Install has the theme's button
// colour instead.
const QColor UPDATE_FILL(0x02, 0x88, 0xD1);
// The fill of the action button under the pointer, in each state that shows the button.
const QColor DANGER(0x8B, 0x00, 0x00);

// A window that holds cards the way the launcher does, with recorded boxes.
class TestHost : public QWidget, public CardHost {
public:
    // The window's style and layout have to be there before the first card: add_card() puts its
    // card into layout(), which is null until the QVBoxLayout is made with this window as its
    // parent.
    TestHost()
    {
        LauncherStyle::install(this);
        new QVBoxLayout(this);
        resize(420, 360);
    }

    // The host's side of a finished operation. The cards are looked up among the window's children
    // at each call, so a card added later is refreshed too, without any list to keep.
    void refresh_all_cards() override
    {
        ++refreshes;
        for (AppCard* card : findChildren<AppCard*>())
            card->update_ui();
    }
    MessageBoxes& message_boxes() override { return boxes; }
    BusyApplications& busy_applications() override { return busy; }

    // Builds a card as a child of this window, so Qt deletes it together with the host and the
    // caller must not. The default icon holds no image, which suits the tests that do not look at
    // the icon.
    AppCard* add_card(const AppInfo& app_info, const AppManager& manager,
                      const DecodedIcon& icon = {})
    {
        auto* card = new AppCard(this, *this, app_info, manager, icon);
        layout()->addWidget(card);
        return card;
    }

    RecordingMessageBoxes boxes;
    BusyApplications busy;
    int refreshes = 0;
};

// A catalogue entry with fixed texts, whose folder and program names match what the tests install
// with roots->install(). Passing std::nullopt gives an entry without a latest version, which the
// card shows as "vN/A".
AppInfo entry(const std::optional<QString>& latest_version = QStringLiteral("2.0"))
{
    AppInfo app;
    app.id = QStringLiteral("app");
    app.title = QStringLiteral("App");
    app.description = QStringLiteral("Does what App does.");
    app.icon = QStringLiteral("https://127.0.0.1:9/icons/App.png");
    app.latest_version = latest_version;
    app.install_dir_name = QStringLiteral("App");
    app.executable_name = QStringLiteral("App.exe");
    return app;
}

// The colour a button is painted with, away from its text and rounded corners.
QColor fill_of(QWidget* widget)
{
    // Reads one pixel near the left edge at half height: in an image 30 pixels high that is (4,
    // 15). The button's text is centred and its rounded corners lie at the top and bottom, so
    // neither reaches that point.
    const QImage image = widget->grab().toImage();
    return image.pixelColor(4, image.height() / 2);
}

// The card's own colour at the far right of a widget's row, where only the card paints.
QColor card_fill_beside(AppCard* card, const QWidget* widget)
{
    // The whole card is painted, not the widget alone, because the wanted pixel lies outside the
    // widget: 6 pixels in from the card's right edge, at the height of the widget's middle.
    const QImage image = card->grab().toImage();
    return image.pixelColor(card->width() - 6, widget->mapTo(card, widget->rect().center()).y());
}

// Moves the pointer onto `widget` from outside it, so that it enters even when the previous
// test left the pointer at the same place.
void point_at(QWidget* widget, QPoint position = QPoint())
{
    QTest::mouseMove(widget->window(), QPoint(1, 1));
    // QTest takes a null position for the middle of the widget, so leaving out `position` points
    // at the centre.
    QTest::mouseMove(widget, position);
}

// Gives an empty string for a widget without an accessible interface, so that a comparison with
// the expected name fails with a message instead of the test reading through a null pointer.
QString accessible_name(QWidget* widget)
{
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(widget);
    return interface ? interface->text(QAccessible::Name) : QString();
}

// The interval belongs to the whole application, not to one window. A value set in one test stays
// until the next call, which is why init() puts it back to 0 before each test.
void set_double_click_interval(int milliseconds)
{
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(milliseconds);
}

// A double-click interval longer than any test's wait for real work, and a pause in the input
// that is longer still: the events' own stamps move on by it, no time passes.
constexpr int LONG_INTERVAL = 2 * WORK_WAIT_MS;
// Both follow from the wait for real work: if that were 10 seconds, the interval would be 20
// seconds and the pause 200. An event after such a pause can therefore not count as the second
// half of a double-click, while events without it fall inside the interval.
constexpr int PAUSE = 10 * LONG_INTERVAL;

// Asks the palette instead of the painted label: the edges of letters blend into the background,
// so a pixel of text need not have the text's colour.
QColor text_color_of(const QLabel* label)
{
    return label->palette().color(QPalette::WindowText);
}

} // namespace

// The first three fixtures serve the tests of a single card, the others the tests of the launcher
// window. QtTest calls init() and cleanup() around each row of a data-driven test as well, so no
// row sees what an earlier one left on disk or on screen.
class TestAppCard : public QObject {
    Q_OBJECT

private:
    // The temporary folders for the home directory, installed programs and downloads. They are
    // made before the other fixtures and removed after them.
    std::unique_ptr<TemporaryRoots> roots;
    std::unique_ptr<AppManager> manager;
    std::unique_ptr<TestHost> host;

    // The launcher window with its fake Drive, for the actions.
    std::unique_ptr<DistributionServer> distribution;
    // The file service behind the download links. Its constructor takes the authority of
    // `distribution`, so it is made after that server.
    std::unique_ptr<FakeDriveService> drive;
    // Shared with the launcher window: the window reports through it, and the test keeps this
    // pointer to read what was shown and to set the answers.
    std::shared_ptr<RecordingMessageBoxes> boxes;
    // Null until a test calls start_launcher(); the helpers that use it may not be called before
    // that.
    std::unique_ptr<AppLauncher> window;

    // The file that a waiting installer or uninstaller looks for before it goes on. For "A" it is
    // "go-A" in the temporary home directory. The program and the test must both take the path
    // from here, or release() would free nobody.
    QString go_file(const QString& name) const
    {
        return roots->home() + QStringLiteral("/go-") + name;
    }

    // An installer that puts `name` where the launcher looks for it. Tests bend the result
    // afterwards: with `root` cleared it installs nothing, and with an `exit_code` other than 0 it
    // fails. Called with `waits`, it stops at go_file(name) first, which leaves the card
    // installing for as long as the test needs.
    FakeInstaller installer_for(const QString& name, bool waits = false) const
    {
        FakeInstaller installer;
        installer.root = roots->program_files_root();
        installer.install_dir_name = name;
        installer.executable_name = name + QStringLiteral(".exe");
        if (waits)
            installer.wait_for = go_file(name);
        return installer;
    }

    // A catalogue entry whose installer the fake Drive serves.
    QJsonObject installable(const QString& name, const FakeInstaller& installer)
    {
        // The name is part of the id, so two entries of one catalogue lead to two different
        // installers.
        const QString file_id = QStringLiteral("file-%1-0123456789abcdefghijklmn").arg(name);
        drive->add_file(file_id, installer.executable());
        QJsonObject entry = catalogue_entry(name);
        // The link is what makes the entry installable. An entry straight from catalogue_entry()
        // has no Drive link, and pressing Install on it ends in the error "No Google Drive
        // download link found".
        entry[QStringLiteral("download_links")] = QJsonArray{
            QJsonObject{{QStringLiteral("url"), FakeDriveService::sharing_link(file_id)}}};
        return entry;
    }

    QString install_folder(const QString& name) const
    {
        return roots->program_files_root() + QLatin1Char('/') + name;
    }

    // Installs `name` as its installer would, with a program that logs its launches and an
    // uninstaller that waits for its go file when asked to.
    void install_on_disk(const QString& name, bool uninstaller = true,
                         bool uninstaller_waits = false)
    {
        // This makes the folder, the version file and a program file that cannot be started. The
        // next step replaces that program with one that runs, so it has to come second.
        roots->install(name, name + QStringLiteral(".exe"), QByteArray("2.0"));
        write_program(install_folder(name) + QLatin1Char('/') + name + QStringLiteral(".exe"),
                      fake_program(launch_log()));
        // Without unins000.exe the launcher can still launch the program but refuses to uninstall
        // it, which failed_uninstall_shows_the_box() relies on. An empty go file path makes an
        // uninstaller that starts its work at once.
        if (uninstaller)
            write_program(install_folder(name) + QStringLiteral("/unins000.exe"),
                          fake_uninstaller(install_folder(name),
                                           uninstaller_waits ? go_file(name) : QString()));
    }

    // One log for every program of a test, whether install_on_disk() wrote it or a fake installer
    // did, so launches() counts the starts of both.
    QString launch_log() const { return roots->home() + QStringLiteral("/launches.log"); }

    // The working directories of the program's starts so far, one per start.
    QStringList launches() const
    {
        // No log means that nothing was started yet and gives an empty list. A test can therefore
        // poll launches() from the moment of the click, before the program has written its first
        // line.
        QFile log(launch_log());
        return log.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                   : QStringList();
    }

    // Where `widget`'s middle lies in the window, for pointer events at that place.
    QPoint middle_in_window(const QWidget* widget) const
    {
        // An event sent to the window at this point goes to whatever widget lies there when it
        // arrives. A point taken from Update can so hit Launch later, which a click sent to a
        // given button could not show.
        return widget->mapTo(window.get(), widget->rect().center());
    }

    // Opens the launcher on `entries` and returns with its window active. Without `message_boxes`
    // the recording ones are used; a test that needs real boxes with their own event loop passes
    // QtMessageBoxes.
    void start_launcher(const QJsonArray& entries,
                        std::shared_ptr<MessageBoxes> message_boxes = nullptr)
    {
        // The catalogue has to be on the server before the window is made, since start_up_failed()
        // is asked straight after the constructor.
        distribution->serve_catalogue(json_bytes(entries));
        LauncherSettings settings = distribution->settings();
        settings.drive = drive->drive_settings();
        // Short times keep the uninstall tests quick: with 20 ms between two looks, 5 seconds
        // leave room for about 250 of them.
        settings.uninstall_wait = 5s;
        settings.uninstall_poll_interval = 20ms;
        window = std::make_unique<AppLauncher>(settings, message_boxes ? message_boxes : boxes);
        QVERIFY(!window->start_up_failed());
        window->show();
        window->activateWindow();
        // Being visible is not enough for the keyboard tests: QApplication::focusWidget() is null
        // while no window of the application is active, and press_key() sends its key to that
        // widget.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    // Nine cards, three rows, so that the area scrolls; `failing` is the sixth, at the end of
    // the second row, and its installer waits for its go file, then fails.
    // Four rows of cards, more than the window shows at once, with the failing one last in
    // the third row: the card after it is out of view, whatever the fonts.
    static constexpr size_t CARD_COUNT = 12;
    // Counted from 0 in rows of three: 8 / 3 = 2 and 8 % 3 = 2, so this is the last card of the
    // third row. Cards 9 to 11 form the row below, and card 9 is where a lost focus would go next.
    static constexpr size_t FAILING_CARD = 8;
    void start_cards_with_one_failing(const QString& failing,
                                      std::shared_ptr<MessageBoxes> message_boxes = nullptr)
    {
        QJsonArray entries;
        for (size_t index = 0; index < CARD_COUNT; ++index) {
            const QString name =
                index == FAILING_CARD ? failing : QStringLiteral("App%1").arg(index);
            // Every installer here waits, not just the failing one. An install started by a key
            // press on the wrong card would thus still be running when the test looks at
            // install_running().
            FakeInstaller installer = installer_for(name, true);
            if (index == FAILING_CARD) {
                // With no root and exit status 3 the installer leaves nothing on disk and reports
                // a failure, so the card must come back as not installed.
                installer.root.clear();
                installer.exit_code = 3;
            }
            entries.append(installable(name, installer));
        }
        start_launcher(entries, std::move(message_boxes));
    }

    // Presses Tab until `target` has the focus; the window itself has it at start.
    static void tab_to(QWidget* target)
    {
        // The bound ends the loop when `target` cannot take the focus; the comparison after it
        // then fails instead of the test hanging. Each key goes to the widget that has the focus
        // at that moment, so the presses walk along the tab order.
        for (int presses = 0; presses < 40 && QApplication::focusWidget() != target; ++presses)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), target);
    }

    // Gives the visible tooltip or null. Qt shows tooltips in a private class that code outside Qt
    // can tell by its name alone, hence the search through the top-level widgets. Visibility is
    // checked because a hidden tooltip may still exist for a while.
    static QWidget* shown_tooltip()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->inherits("QTipLabel") && widget->isVisible())
                return widget;
        return nullptr;
    }

    // Looks the focus up anew at each call, so a row of presses follows the focus the way a user's
    // keys do. Some widget must have the focus.
    static void press_key(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }

    // Cards come in the order of the entries given to start_launcher(), so card(0) belongs to the
    // first entry.
    AppCard* card(size_t index) const { return window->cards().at(index); }

    // The full look of a card while its install runs: all three buttons disabled, the bar shown
    // and a fixed status line. The line does not change with the bar, so this holds at 5 as well
    // as at 50, from the click to the end of the install.
    static bool shows_installing(const AppCard* card)
    {
        return card->action_button->text() == QLatin1String("Working...") &&
               !card->action_button->isEnabled() && !card->launch_button->isEnabled() &&
               !card->uninstall_button->isEnabled() &&
               card->status_label->text() == QLatin1String("Preparing to install...") &&
               card->progress_bar->isVisible();
    }

    // Called after add_card(), so that the card is shown and laid out with its window; isVisible()
    // is false for each child of a hidden window. Exposed is enough here, as these tests read
    // pixels and geometry and send no keys.
    void show_host()
    {
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    }

private slots:
    // A proxy named in the environment could catch the requests meant for the servers on this
    // machine, so it is removed once, before the first test.
    void initTestCase() { clear_proxy_environment(); }

    void init()
    {
        // A press right after a button changes is ignored for the system's double-click
        // interval; these tests press at once, as on a system without one.
        set_double_click_interval(0);
        // New folders for each test: a program installed by one test or data row is not found by
        // the next.
        roots = std::make_unique<TemporaryRoots>();
        manager = std::make_unique<AppManager>();
        host = std::make_unique<TestHost>();
        distribution = std::make_unique<DistributionServer>();
        // Needs the distribution server's authority, so the two lines cannot change places.
        drive = std::make_unique<FakeDriveService>(distribution->authority());
        boxes = std::make_shared<RecordingMessageBoxes>();
    }

    void cleanup()
    {
        // Workers use the window's catalogue and manager: every one of them finishes first.
        for (const char* name : {"A", "B", "First", "Second"})
            release(go_file(QString::fromLatin1(name)));
        // The retrying comparison keeps the event loop running, so results that the last workers
        // hand to the window are still delivered while it exists.
        QTRY_COMPARE_WITH_TIMEOUT(worker_threads::alive(), 0, WORK_WAIT_MS);
        // Taken down roughly in reverse order: the window before the servers it talks to, the host
        // before the manager its cards were given by reference, and the folders last of all.
        window.reset();
        boxes.reset();
        drive.reset();
        distribution.reset();
        host.reset();
        manager.reset();
        roots.reset();
    }

    // One row for each pairing of what is on disk with what the catalogue offers. The first column
    // stands for the folder's state: an empty text for no folder, "-" for a folder without a
    // version file, and anything else for the content of that file.
    void states_data()
    {
        QTest::addColumn<QString>("installed"); // "" none, "-" without version.txt
        QTest::addColumn<std::optional<QString>>("latest");
        QTest::addColumn<QString>("status_text");
        QTest::addColumn<QColor>("status_color");
        QTest::addColumn<QString>("action"); // "" hidden
        QTest::addColumn<bool>("update_fill");
        QTest::addColumn<bool>("launch_shown");
        QTest::addColumn<bool>("uninstall_enabled");

        const std::optional<QString> latest = QStringLiteral("2.0");
        const std::optional<QString> none;
        // Status colours are written out in numbers, so a colour changed in the launcher shows up
        // as a failure here instead of changing both sides of the comparison.
        const QColor gray70(0xB3, 0xB3, 0xB3);
        const QColor green(0x32, 0xCD, 0x32);
        const QColor orange(0xFF, 0xA5, 0x00);
        const QColor cornflower(0x64, 0x95, 0xED);
        QTest::newRow("not installed") << "" << latest << "Not Installed. Latest: v2.0" << gray70
                                       << "Install" << false << false << false;
        QTest::newRow("not installed, no latest version")
            << "" << none << "Not Installed. Latest: vN/A" << gray70 << "Install" << false << false
            << false;
        QTest::newRow("installed")
            << "2.0" << latest << "Installed: v2.0" << green << "" << false << true << true;
        // With no latest version to compare with, an installed 1.0 counts as up to date: no Update
        // is offered and the status is the green one.
        QTest::newRow("installed, no latest version")
            << "1.0" << none << "Installed: v1.0" << green << "" << false << true << true;
        QTest::newRow("update available") << "1.0" << latest << "Update Available! v1.0 -> v2.0"
                                          << orange << "Update" << true << true << true;
        // An installed program of unknown version gets Update next to Launch, even where the
        // catalogue names no latest version, as the last row shows.
        QTest::newRow("update recommended")
            << "-" << latest << "Installed (Version Unknown). Latest: v2.0" << cornflower
            << "Update" << true << true << true;
        QTest::newRow("version unknown, no latest version")
            << "-" << none << "Installed (Version Unknown). Latest: vN/A" << cornflower << "Update"
            << true << true << true;
    }

    void states()
    {
        QFETCH(QString, installed);
        QFETCH(std::optional<QString>, latest);
        QFETCH(QString, status_text);
        QFETCH(QColor, status_color);
        QFETCH(QString, action);
        QFETCH(bool, update_fill);
        QFETCH(bool, launch_shown);
        QFETCH(bool, uninstall_enabled);

        // Turns the first column into a folder: "1.0" writes that text as the version, "-" passes
        // std::nullopt and so leaves out version.txt, and an empty text installs nothing.
        if (!installed.isEmpty())
            roots->install(QStringLiteral("App"), QStringLiteral("App.exe"),
                           installed == QLatin1String("-") ? std::nullopt
                                                           : std::optional(installed.toUtf8()));
        const AppInfo app = entry(latest);
        // The folder must be ready by now. Nothing here calls update_ui() afterwards, so the card
        // shows the state it found by itself.
        AppCard* card = host->add_card(app, *manager);
        show_host();

        QCOMPARE(card->status_label->text(), status_text);
        QCOMPARE(text_color_of(card->status_label), status_color);
        QCOMPARE(card->action_button->isVisible(), !action.isEmpty());
        if (!action.isEmpty()) {
            QCOMPARE(card->action_button->text(), action);
            QVERIFY(card->action_button->isEnabled());
            // Read before the pointer comes near: under the pointer the button has another fill,
            // which the end of this test looks at.
            QCOMPARE(fill_of(card->action_button),
                     update_fill ? UPDATE_FILL : theme::button_color());
        }
        QCOMPARE(card->launch_button->isVisible(), launch_shown);
        if (launch_shown)
            QVERIFY(card->launch_button->isEnabled());
        QVERIFY(card->uninstall_button->isVisible());
        QCOMPARE(card->uninstall_button->isEnabled(), uninstall_enabled);
        QVERIFY(!card->progress_bar->isVisible());

        // The action button turns dark red under the pointer in every state that shows it.
        if (!action.isEmpty()) {
            // Waiting for underMouse() makes sure that the pointer has arrived, so the pixel read
            // next is from the hovered button.
            point_at(card->action_button);
            QTRY_VERIFY(card->action_button->underMouse());
            QCOMPARE(fill_of(card->action_button), DANGER);
        }
    }

    // An update state gives the action button its own fill, and this must not stay on the button
    // when it goes back to offering Install.
    void leaving_an_update_state_restores_the_default_fill()
    {
        roots->install(QStringLiteral("App"), QStringLiteral("App.exe"), QByteArray("1.0"));
        const AppInfo app = entry();
        AppCard* card = host->add_card(app, *manager);
        show_host();
        QCOMPARE(fill_of(card->action_button), UPDATE_FILL);

        // Removing the folder changes nothing on the card by itself; it looks at the disk again
        // when update_ui() is called.
        roots->remove(QStringLiteral("App"));
        card->update_ui();
        QCOMPARE(card->status_label->text(), QStringLiteral("Not Installed. Latest: v2.0"));
        QCOMPARE(card->action_button->text(), QStringLiteral("Install"));
        QCOMPARE(fill_of(card->action_button), theme::button_color());
        QVERIFY(!card->launch_button->isVisible());
    }

    void update_and_launch_share_the_first_column()
    {
        // An installed 1.0 with 2.0 on offer is a state that shows Update and Launch together,
        // which is needed to compare their places.
        roots->install(QStringLiteral("App"), QStringLiteral("App.exe"), QByteArray("1.0"));
        const AppInfo app = entry();
        AppCard* card = host->add_card(app, *manager);
        show_host();

        const QRect update = card->action_button->geometry();
        const QRect launch = card->launch_button->geometry();
        const QRect uninstall = card->uninstall_button->geometry();
        QCOMPARE(update.top(), launch.top());
        // QRect::right() is the last column inside the rectangle: a button at 10 with a width of
        // 50 ends at 59. A neighbour starting at 60 passes this strict comparison, an overlap of
        // one pixel does not.
        QVERIFY(update.right() < launch.left());
        QVERIFY(launch.right() < uninstall.left());
        // An odd width cannot be halved evenly: 101 pixels give 50 and 51, so a difference of one
        // pixel is allowed.
        QVERIFY(std::abs(update.width() - launch.width()) <= 1);
        // The uninstall button is 40 pixels wide, and each half of the shared column must be wider
        // than that.
        QVERIFY(update.width() > 40);

        // Alone in the column, Launch takes all of it.
        roots->install(QStringLiteral("App"), QStringLiteral("App.exe"), QByteArray("2.0"));
        card->update_ui();
        QCoreApplication::processEvents();
        // Hiding Update makes the layout move Launch through posted events, so the new left edge
        // is waited for. Launch now starts where Update did and ends where it ended before.
        QTRY_COMPARE(card->launch_button->geometry().left(), update.left());
        QCOMPARE(card->launch_button->geometry().right(), launch.right());
    }

    void hover_covers_the_inner_widgets()
    {
        const AppInfo app = entry();
        AppCard* card = host->add_card(app, *manager);
        show_host();
        QCOMPARE(card->background_color(), card->original_color);
        QCOMPARE(card->hover_color, QColor(0x3a, 0x3d, 0x40));

        // A point 4 pixels in from the right edge lies on the card itself, beside its inner
        // widgets.
        point_at(card, QPoint(card->width() - 4, card->height() / 2));
        QTRY_COMPARE(card->background_color(), card->hover_color);
        // The pointer goes over each inner widget in turn. The card must keep its hover colour
        // throughout, or it would flicker as the pointer crosses its texts and buttons. Waiting
        // for underMouse() rules out reading the colour before the pointer has arrived.
        for (QWidget* part :
             {static_cast<QWidget*>(card->title_label),
              static_cast<QWidget*>(card->description_label),
              static_cast<QWidget*>(card->status_label), static_cast<QWidget*>(card->action_button),
              static_cast<QWidget*>(card->uninstall_button),
              static_cast<QWidget*>(card->icon_label)}) {
            QTest::mouseMove(part);
            QTRY_VERIFY(part->underMouse());
            QCOMPARE(card->background_color(), card->hover_color);
        }
        // background_color() tells what the card means to paint; this pixel tells that it was
        // painted.
        QCOMPARE(card_fill_beside(card, card->status_label), card->hover_color);
        // The separator steps up with the card, so that it stays visible on the hover colour.
        const auto separator_pixel = [card] {
            // The line is one pixel high, so its middle at y = 0 is read, mapped into the card's
            // picture.
            const QWidget* line = card->separator;
            return card->grab().toImage().pixelColor(
                line->mapTo(card, QPoint(line->width() / 2, 0)));
        };
        QCOMPARE(separator_pixel(), QColor(0x4c, 0x4f, 0x52));

        // Off the card, onto the window around it.
        QTest::mouseMove(host.get(), QPoint(2, 2));
        // The card notices that the pointer has gone through an event, so the colours are compared
        // after that has been delivered.
        QTRY_VERIFY(!card->underMouse());
        QCOMPARE(card->background_color(), card->original_color);
        QCOMPARE(card_fill_beside(card, card->status_label), card->original_color);
        QCOMPARE(separator_pixel(), QColor(0x40, 0x40, 0x40));
    }

    void layout_of_a_card()
    {
        AppInfo app = entry();
        app.description = QStringLiteral(
            "A description long enough to need more than one line at the wrap length of the "
            "card, so that it breaks into several lines.");
        AppCard* card = host->add_card(app, *manager);
        show_host();

        // Font sizes are compared in pixels, which do not depend on the screen's resolution as
        // point sizes would.
        QCOMPARE(card->description_label->font().pixelSize(), 13);
        QCOMPARE(card->action_button->font().pixelSize(), 13);
        QCOMPARE(card->title_label->font().pixelSize(), 18);
        QVERIFY(card->title_label->font().bold());
        QCOMPARE(card->status_label->font().pixelSize(), 12);
        QCOMPARE(card->uninstall_button->font().pixelSize(), 20);
        QCOMPARE(card->uninstall_button->width(), 40);
        QCOMPARE(card->uninstall_button->height(), card->action_button->height());
        // The text still holds the bin symbol, though the picture of the bin takes no glyph from a
        // font, as bin_symbol_is_drawn_whatever_the_fonts() shows.
        QCOMPARE(card->uninstall_button->text(), QStringLiteral("\U0001F5D1\uFE0F"));
        const QImage uninstall = card->uninstall_button->grab().toImage();
        // Column 0 at half height lies on the button's border, clear of its rounded corners.
        QCOMPARE(uninstall.pixelColor(0, uninstall.height() / 2), QColor(0x66, 0x66, 0x66));
        QCOMPARE(card->launch_button->text(), QStringLiteral("Launch"));
        QCOMPARE(card->separator->height(), 1);

        // The upper bound is the wrap length. The lower one makes sure that the text uses that
        // width and is not broken much earlier, into a narrow column.
        QVERIFY(card->description_label->width() <= 250);
        QVERIFY(card->description_label->width() > 200);
        // At a line spacing of 16 pixels the label must be at least 32 high, which means that the
        // text has wrapped and both lines have room.
        QVERIFY(card->description_label->height() >=
                2 * card->description_label->fontMetrics().lineSpacing());
        QCOMPARE(card->description_label->geometry().left(), 15);

        // The hidden progress bar keeps its place: showing it changes no other widget.
        QVERIFY(card->progress_bar->sizePolicy().retainSizeWhenHidden());
        const QRect buttons = card->button_frame->geometry();
        const QSize hint = card->sizeHint();
        card->progress_bar->show();
        // A change of layout would come through posted events. They have to run before the
        // comparison, or it would pass even if the bar had pushed the buttons away.
        QCoreApplication::processEvents();
        QCOMPARE(card->button_frame->geometry(), buttons);
        QCOMPARE(card->sizeHint(), hint);
        QCOMPARE(card->progress_bar->geometry().left(), 10);
    }

    void bin_symbol_is_drawn_whatever_the_fonts()
    {
        // Installed, so that the uninstall button is enabled; a disabled one is painted fainter
        // and would not have the grey counted below.
        roots->install(QStringLiteral("App"), QStringLiteral("App.exe"), QByteArray("2.0"));
        const AppInfo app = entry();
        AppCard* card = host->add_card(app, *manager);
        show_host();
        QWidget* button = card->uninstall_button;
        const QSize size = button->size();
        // Drawn at a display scaling: the bin's own grey fills whole device pixels there too.
        const auto draw = [button](qreal scale) {
            // Paints the button into an image of its own size times `scale`: a button of 40 by 30
            // at scale 2 gives 80 by 60 device pixels. The pixel ratio makes the painter work in
            // the button's own units, as on a scaled screen.
            QImage image(button->size() * scale, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            image.fill(Qt::black);
            button->render(&image);
            return image;
        };
        // Counts the pixels that have exactly the bin's grey. Blended pixels along its edges are
        // left out, so blurred lines give a low count.
        const auto bin_pixels = [](const QImage& image) {
            int count = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    count += image.pixelColor(x, y) == QColor(0xB3, 0xB3, 0xB3);
            return count;
        };
        const QImage plain = draw(1);
        const QImage scaled = draw(2);
        QVERIFY(bin_pixels(plain) > 30);
        // Twice the scale gives four times the area. Edges and rounding take their share, so more
        // than three times is asked: 100 grey pixels at scale 1 must become over 300.
        QVERIFY(bin_pixels(scaled) > 3 * bin_pixels(plain));

        // No font takes part: another family, even one that does not exist, changes nothing.
        QFont other = button->font();
        other.setFamily(QStringLiteral("No Such Font Family"));
        button->setFont(other);
        QCoreApplication::processEvents();
        QCOMPARE(button->size(), size);
        // Compares the two images pixel by pixel, so a part of the bin that still came from the
        // font would show up here.
        QCOMPARE(draw(1), plain);
    }

    void disabled_uninstall_button_looks_disabled()
    {
        const AppInfo app = entry();
        AppCard* card = host->add_card(app, *manager);
        show_host();
        // How far the symbol stands out from the card, inside the button's border.
        const auto ink = [&] {
            // Sums up, over the inside of the button, how far each pixel is from the card's colour
            // in red, green and blue: a pixel 10 away in each adds 30. The card is grabbed rather
            // than the button, so that the card's colour shows behind the symbol. Three pixels on
            // each side are left out to keep the border from counting.
            const QImage image = card->grab().toImage();
            const QRect inside =
                QRect(card->uninstall_button->mapTo(card, QPoint()), card->uninstall_button->size())
                    .adjusted(3, 3, -3, -3);
            const QColor back = card->original_color;
            qint64 total = 0;
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                for (int x = inside.left(); x <= inside.right(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    total += std::abs(pixel.red() - back.red()) +
                             std::abs(pixel.green() - back.green()) +
                             std::abs(pixel.blue() - back.blue());
                }
            return total;
        };
        const auto border = [&] {
            const QImage image = card->uninstall_button->grab().toImage();
            return image.pixelColor(0, image.height() / 2);
        };
        QVERIFY(!card->uninstall_button->isEnabled());
        const qint64 disabled = ink();
        // The border is the same for both states, here and after the install below. What tells
        // them apart is the strength of the symbol.
        QCOMPARE(border(), QColor(0x66, 0x66, 0x66));

        roots->install(QStringLiteral("App"), QStringLiteral("App.exe"), QByteArray("2.0"));
        card->update_ui();
        QVERIFY(card->uninstall_button->isEnabled());
        const qint64 enabled = ink();
        QCOMPARE(border(), QColor(0x66, 0x66, 0x66));
        // Enabled, the symbol must stand out more than twice as much: a sum of 4000 while disabled
        // needs over 8000 here. Comparing the two sums avoids fixing either to a number.
        QVERIFY2(disabled * 2 < enabled,
                 qPrintable(QStringLiteral("%1 disabled, %2 enabled").arg(disabled).arg(enabled)));
    }

    void separator_and_progress_bar_colours()
    {
        const AppInfo app = entry();
        AppCard* card = host->add_card(app, *manager);
        show_host();
        // Reads the pixel from the picture of the whole card, so the colour is the one the user
        // sees, with everything that lies over or under `part`.
        const auto pixel_of = [&](const QWidget* part, QPoint at) {
            return card->grab().toImage().pixelColor(part->mapTo(card, at));
        };
        const QWidget* line = card->separator;
        QCOMPARE(pixel_of(line, QPoint(line->width() / 2, 0)), QColor(0x40, 0x40, 0x40));

        // Filled in the accent colour up to the value, the track colour after it.
        card->progress_bar->setValue(50);
        card->progress_bar->show();
        QCoreApplication::processEvents();
        const QProgressBar* bar = card->progress_bar;
        QCOMPARE(bar->height(), 8);
        // At 50 the filled part ends in the middle, so a quarter of the width lies in the fill and
        // three quarters in the track. Four pixels down is the middle of the bar's height of 8.
        QCOMPARE(pixel_of(bar, QPoint(bar->width() / 4, 4)), theme::button_color());
        QCOMPARE(pixel_of(bar, QPoint(bar->width() * 3 / 4, 4)), theme::progress_track_color());
    }

    void icons_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("image");
        // Neither this picture nor the tall one is square, and both must end up in a square icon
        // of 48 by 48.
        QTest::newRow("wide PNG") << png_image(QSize(100, 30), Qt::red) << true;
        QTest::newRow("tall PNG") << png_image(QSize(8, 90), Qt::green) << true;
        // A server may answer with an error page where an image was asked for; that has to end in
        // the placeholder and not in a broken icon.
        QTest::newRow("not an image") << QByteArray("<html>nope</html>") << false;
        QTest::newRow("empty body") << QByteArray() << false;
    }

    void icons()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, image);
        const AppInfo app = entry();
        // The bytes are decoded for the screen's pixel ratio before the card is made, and the card
        // receives the result. A body that is no image gives a result without one.
        AppCard* card =
            host->add_card(app, *manager, icon_decoding::decode(body, host->devicePixelRatioF()));
        QCOMPARE(card->icon_label->size(), QSize(48, 48));
        QCOMPARE(card->icon.has_value(), image);
        if (image) {
            QVERIFY(card->icon_label->text().isEmpty());
            // The size is compared in device-independent units: at a pixel ratio of 2 such a
            // pixmap has 96 by 96 pixels and still counts as 48 by 48.
            QCOMPARE(card->icon_label->pixmap().deviceIndependentSize(), QSizeF(48, 48));
        } else {
            QVERIFY(card->icon_label->pixmap().isNull());
            QCOMPARE(card->icon_label->text(), QStringLiteral("Icon"));
        }
    }

    void failed_icon_download_gives_the_placeholder()
    {
        const AppInfo app = entry();
        // What a failed download hands to a card: no image, and the reason in words. The card
        // takes the placeholder and keeps its title as usual.
        const DecodedIcon failure{
            std::nullopt, QStringLiteral("404 Not Found: https://127.0.0.1:9/icons/App.png")};
        AppCard* card = host->add_card(app, *manager, failure);
        QVERIFY(!card->icon);
        QCOMPARE(card->icon_label->text(), QStringLiteral("Icon"));
        QCOMPARE(card->title_label->text(), QStringLiteral("App"));
    }

    void catalogue_text_is_plain_text()
    {
        // The version is marked up as well, because it becomes part of the status line, which the
        // launcher puts together itself.
        AppInfo app = entry(QStringLiteral("<b>3</b>"));
        app.title = QStringLiteral("<h1>Big</h1><img src=\"x.png\">");
        app.description = QStringLiteral("<i>slanted</i> &lt;");
        AppCard* card = host->add_card(app, *manager);
        QCOMPARE(card->title_label->text(), app.title);
        QCOMPARE(card->description_label->text(), app.description);
        QCOMPARE(card->status_label->text(), QStringLiteral("Not Installed. Latest: v<b>3</b>"));
        // text() gives back the source of a label even when it is shown as rich text, so the
        // comparisons above cannot tell the two apart. A QLabel guesses the format by default;
        // each label of the card has to be set to plain text.
        for (const QLabel* label : card->findChildren<QLabel*>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    // Screen readers describe the card by its status line, as it changes.
    void card_is_described_by_its_status()
    {
        // The card keeps a reference to its entry, which must outlive it.
        const AppInfo app = entry();
        AppCard* card = host->add_card(app, *manager);
        // The interface is fetched once and asked again after the change, as a screen reader would
        // do that holds on to it.
        QAccessibleInterface* group = QAccessible::queryAccessibleInterface(card);
        QCOMPARE(group->text(QAccessible::Description),
                 QStringLiteral("Not Installed. Latest: v2.0"));
        roots->install(QStringLiteral("App"), QStringLiteral("App.exe"), QByteArray("2.0"));
        card->update_ui();
        QCOMPARE(group->text(QAccessible::Description), QStringLiteral("Installed: v2.0"));
    }

    void uninstall_button_is_named_for_its_application_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "Notes";
        // Put into a rich tooltip as it stands, this title would lose its tags and show an image
        // instead of text.
        QTest::newRow("markup") << "<b>Bold</b> & <img src=x>";
        // Holds what HTML would change without a visible tag: an entity that turns into one
        // character, and double spaces that shrink to one.
        QTest::newRow("entities and spaces") << "Tom  &amp;  \"Jerry\" <br>";
    }

    void uninstall_button_is_named_for_its_application()
    {
        QFETCH(QString, title);
        AppInfo app = entry();
        app.title = title;
        AppCard* card = host->add_card(app, *manager);
        const QString name = QStringLiteral("Uninstall ") + title;

        QCOMPARE(accessible_name(card->uninstall_button), name);
        QCOMPARE(accessible_name(card), title);
        QCOMPARE(accessible_name(card->action_button), QStringLiteral("Install"));
        // What a tooltip label shows: Qt renders the text as rich text when it guesses so.
        const QString tooltip = card->uninstall_button->toolTip();
        // Plays the part of the tooltip: it takes the text as HTML or as plain text by the same
        // guess that Qt makes, and the outcome must be the title letter for letter.
        QTextDocument shown;
        if (Qt::mightBeRichText(tooltip))
            shown.setHtml(tooltip);
        else
            shown.setPlainText(tooltip);
        // An image would show as an object character, a tag as nothing at all.
        QCOMPARE(shown.toPlainText(), name);
        // A screen reader gets the plain text, not the tooltip's markup.
        QCOMPARE(card->uninstall_button->accessibleDescription(), name);

        // The tooltip shows on one line, in the window's colours.
        show_host();
        // Shown directly, without waiting for the pointer to rest on the button.
        QToolTip::showText(card->uninstall_button->mapToGlobal(QPoint(2, 2)), tooltip,
                           card->uninstall_button);
        QWidget* tip = nullptr;
        // The assignment is part of the condition and runs again at each try, so `tip` holds the
        // tooltip once it has appeared.
        QTRY_VERIFY((tip = shown_tooltip()) != nullptr);
        // One line and its margins are lower than two lines; a tooltip that wrapped at the title's
        // spaces would not be.
        QVERIFY2(tip->height() < 2 * tip->fontMetrics().lineSpacing(),
                 qPrintable(QStringLiteral("%1 px high").arg(tip->height())));
        QCOMPARE(tip->palette().color(QPalette::ToolTipBase), theme::card_color());
        QCOMPARE(tip->palette().color(QPalette::ToolTipText), theme::text_color());
        // Hidden again, so that a later look for a shown tooltip does not find this one.
        QToolTip::hideText();
    }

    void install_reports_progress_and_refreshes_every_card()
    {
        // A's installer waits for its go file, which gives the test time to look at the card in
        // the middle of the install. B is there to show whether other cards are refreshed.
        start_launcher({installable(QStringLiteral("A"), installer_for(QStringLiteral("A"), true)),
                        catalogue_entry(QStringLiteral("B"))});
        AppCard* a = card(0);
        AppCard* b = card(1);
        QList<int> progress;
        // The connection ends with this function, also when a check fails early.
        QObject recording;
        connect(a->progress_bar, &QProgressBar::valueChanged, &recording,
                [&](int value) { progress << value; });

        // The click itself may already deliver the worker's first step, so the steps are
        // checked as a whole, from the bar's 0 on.
        QCOMPARE(a->progress_bar->value(), 0);
        QTest::mouseClick(a->action_button, Qt::LeftButton);
        QVERIFY(shows_installing(a));
        // The bar rests at 50 while the installer waits for its go file. The list therefore ends
        // there, and a step reported twice or out of order would show.
        QTRY_COMPARE_WITH_TIMEOUT(progress, (QList<int>{5, 50}), WORK_WAIT_MS);
        QVERIFY(shows_installing(a));

        // Only a refresh of every card shows what changed on disk for the other one.
        roots->install(QStringLiteral("B"), QStringLiteral("B.exe"), QByteArray("2.0"));
        release(go_file(QStringLiteral("A")));
        QTRY_COMPARE_WITH_TIMEOUT(a->status_label->text(), QStringLiteral("Installed: v2.0"),
                                  WORK_WAIT_MS);
        QCOMPARE(progress, (QList<int>{5, 50, 100}));
        // Compared without waiting: B is refreshed in the same step that gives A its new status.
        QCOMPARE(b->status_label->text(), QStringLiteral("Installed: v2.0"));
        QVERIFY(!a->progress_bar->isVisible());
        QVERIFY(a->launch_button->isVisible() && a->launch_button->isEnabled());
        QVERIFY(a->uninstall_button->isEnabled());
        QVERIFY(boxes->shown.isEmpty());
        // The downloaded installer must not stay behind after a successful install.
        QVERIFY(!QFileInfo::exists(roots->downloads() + QStringLiteral("/a_setup.exe")));
    }

    void failed_install_shows_the_box_then_the_state_data()
    {
        QTest::addColumn<bool>("has_link");
        QTest::addColumn<QString>("error");
        // Two places to fail: this row gets as far as running the installer, the other one stops
        // before there is anything to download.
        QTest::newRow("installer fails") << true << "exited with status 3";
        QTest::newRow("no Google Drive link")
            << false << "No Google Drive download link found for A.";
    }

    void failed_install_shows_the_box_then_the_state()
    {
        QFETCH(bool, has_link);
        QFETCH(QString, error);
        FakeInstaller installer = installer_for(QStringLiteral("A"));
        installer.root.clear();
        installer.exit_code = 3;
        start_launcher({has_link ? installable(QStringLiteral("A"), installer)
                                 : catalogue_entry(QStringLiteral("A")),
                        catalogue_entry(QStringLiteral("B"))});
        AppCard* a = card(0);
        QString status_at_box;
        // Runs at the moment a box would open and notes what the card shows then, so the order of
        // box and refresh can be checked afterwards.
        boxes->on_box = [&](const RecordingMessageBoxes::Box&) {
            status_at_box = a->status_label->text();
        };

        QTest::mouseClick(a->action_button, Qt::LeftButton);
        QVERIFY(shows_installing(a));
        // B changes on disk while its card goes on saying "Not Installed". If the failure
        // refreshed all cards, as a success does, the check near the end would find "Installed".
        roots->install(QStringLiteral("B"), QStringLiteral("B.exe"), QByteArray("2.0"));
        QTRY_COMPARE_WITH_TIMEOUT(boxes->shown.size(), 1, WORK_WAIT_MS);
        const RecordingMessageBoxes::Box box = boxes->shown.first();
        QCOMPARE(box.kind, QStringLiteral("error"));
        QCOMPARE(box.title, QStringLiteral("Error"));
        QVERIFY2(box.text.startsWith(QStringLiteral("Failed to install A:\n")),
                 qPrintable(box.text));
        QVERIFY2(box.text.contains(error), qPrintable(box.text));
        // This reason is the launcher's own sentence and is compared in full. The other row's has
        // more text around the exit status, so containing it is enough there.
        if (!has_link)
            QCOMPARE(box.text, QStringLiteral("Failed to install A:\n") + error);
        // The box comes first; the card's own re-evaluation follows without waiting for it.
        QCOMPARE(status_at_box, QStringLiteral("Preparing to install..."));
        QTRY_COMPARE_WITH_TIMEOUT(a->status_label->text(),
                                  QStringLiteral("Not Installed. Latest: v2.0"), WORK_WAIT_MS);
        QVERIFY(!a->progress_bar->isVisible());
        QCOMPARE(a->action_button->text(), QStringLiteral("Install"));
        QVERIFY(a->action_button->isEnabled());
        // Only this card was re-evaluated.
        QCOMPARE(card(1)->status_label->text(), QStringLiteral("Not Installed. Latest: v2.0"));
        QVERIFY(!QFileInfo::exists(roots->downloads() + QStringLiteral("/a_setup.exe")));
    }

    // A reason that quotes an address from the catalogue is cut in the box as in the log.
    void quoted_addresses_are_cut_in_boxes()
    {
        // Long enough to make the address in the error far longer than the launcher quotes.
        const QString file_id = QString(5000, QLatin1Char('a'));
        // An endless redirect is used because its error message quotes the address.
        drive->add_file(file_id, QByteArray(), FakeDriveService::Scenario::redirect_loop);
        QJsonObject entry = catalogue_entry(QStringLiteral("A"));
        entry[QStringLiteral("download_links")] = QJsonArray{
            QJsonObject{{QStringLiteral("url"), FakeDriveService::sharing_link(file_id)}}};
        start_launcher({entry});
        QTest::mouseClick(card(0)->action_button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(boxes->shown.size(), 1, WORK_WAIT_MS);
        const QString text = boxes->shown.first().text;
        const QString prefix = QStringLiteral("Failed to install A:\n");
        // On a failure the first 300 characters, put on one line, are enough to read; the whole
        // text could fill the log.
        QVERIFY2(text.startsWith(prefix) &&
                     text.contains(QStringLiteral("Too many redirects for ")),
                 qPrintable(text.left(300).replace(QLatin1Char('\n'), QLatin1Char(' '))));
        // The limit applies to the reason without the line before it, and the ellipsis counts
        // towards it: at a limit of 1000 the reason would be 999 characters and the ellipsis.
        QCOMPARE(text.size(), prefix.size() + MAX_QUOTED_DETAIL_LENGTH);
        QVERIFY(text.endsWith(QStringLiteral("\u2026")));
    }

    void keyboard_install_keeps_the_focus_on_its_card()
    {
        start_cards_with_one_failing(QStringLiteral("A"));
        AppCard* a = card(FAILING_CARD);
        tab_to(a->action_button);
        const QScrollBar* bar = window->scroll_area->verticalScrollBar();
        // With nothing to scroll, the position could not change and the checks on it would prove
        // nothing.
        QVERIFY(bar->maximum() > 0);
        // Taken after the Tab presses, since moving the focus down to the ninth card scrolls by
        // itself.
        const int scrolled = bar->value();

        press_key(Qt::Key_Space);
        QVERIFY(shows_installing(a));
        // Disabling a focused button makes Qt pass the focus on to the next widget, which could
        // belong to another card. The card takes the focus itself to keep it in place.
        QCOMPARE(QApplication::focusWidget(), a);
        QVERIFY(shows_focus_outline(a));
        QCOMPARE(bar->value(), scrolled);
        // Space again presses nothing: no other card starts to install.
        press_key(Qt::Key_Space);
        for (size_t index = 0; index < CARD_COUNT; ++index)
            QCOMPARE(card(index)->install_running(), index == FAILING_CARD);

        // Once the failure is shown, the focus is back on the card's button: Space retries the
        // same application.
        release(go_file(QStringLiteral("A")));
        QTRY_COMPARE_WITH_TIMEOUT(boxes->shown.size(), 1, WORK_WAIT_MS);
        // The button is enabled again after the box, so the return of the focus is waited for
        // separately.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), a->action_button, WORK_WAIT_MS);
        QVERIFY(shows_focus_outline(a->action_button));
        QCOMPARE(bar->value(), scrolled);
        press_key(Qt::Key_Space);
        QVERIFY(shows_installing(a));
        // The go file of the first try is still there, so this second install does not wait and
        // fails without another release().
        QTRY_COMPARE_WITH_TIMEOUT(boxes->shown.size(), 2, WORK_WAIT_MS);
        for (const RecordingMessageBoxes::Box& box : boxes->shown)
            QVERIFY2(box.text.startsWith(QStringLiteral("Failed to install A:\n")),
                     qPrintable(box.text));
        // The next card is where the focus would have gone if it had slipped on, and Space would
        // have started an install there.
        QVERIFY(!card(FAILING_CARD + 1)->install_running());
    }

    // A card that installs holds the focus itself, with its outline, while none of its
    // buttons can: the arrow keys leave it and come back to it.
    void arrow_keys_pass_a_busy_card()
    {
        start_launcher({installable(QStringLiteral("A"), installer_for(QStringLiteral("A"), true)),
                        catalogue_entry(QStringLiteral("B"))});
        AppCard* a = card(0);
        // One Tab from the window reaches the first card's Install button, and Space presses it.
        press_key(Qt::Key_Tab);
        press_key(Qt::Key_Space);
        QVERIFY(a->install_running());
        QCOMPARE(QApplication::focusWidget(), a);
        QVERIFY(shows_focus_outline(a));

        press_key(Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), card(1)->action_button);
        QVERIFY(shows_focus_outline(card(1)->action_button));
        // None of A's buttons can take the focus now, so Left must stop at the card itself and not
        // pass over it.
        press_key(Qt::Key_Left);
        QCOMPARE(QApplication::focusWidget(), a);
        QVERIFY(shows_focus_outline(a));
        release(go_file(QStringLiteral("A")));
        QTRY_COMPARE_WITH_TIMEOUT(a->status_label->text(), QStringLiteral("Installed: v2.0"),
                                  WORK_WAIT_MS);
    }

    void focus_stays_where_the_user_moved_it()
    {
        // Being up to date, this card has Launch in place of Install, so the Tab keys below end on
        // a button that A's refresh of all cards also touches.
        install_on_disk(QStringLiteral("Installed"));
        start_launcher({installable(QStringLiteral("A"), installer_for(QStringLiteral("A"), true)),
                        catalogue_entry(QStringLiteral("B")),
                        catalogue_entry(QStringLiteral("Installed"))});
        AppCard* a = card(0);
        press_key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), a->action_button);
        press_key(Qt::Key_Space);
        QCOMPARE(QApplication::focusWidget(), a);

        // Moved on while A installs: A's success leaves the focus where it went.
        press_key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), card(1)->action_button);
        press_key(Qt::Key_Tab);
        // One Tab is enough to get here from B's Install button: B is not installed, so its
        // uninstall button is disabled and passed over.
        QCOMPARE(QApplication::focusWidget(), card(2)->launch_button);
        release(go_file(QStringLiteral("A")));
        QTRY_COMPARE_WITH_TIMEOUT(a->status_label->text(), QStringLiteral("Installed: v2.0"),
                                  WORK_WAIT_MS);
        // A's own Launch button has just become usable, but it may take the focus only if the
        // focus was still on A.
        QCOMPARE(QApplication::focusWidget(), card(2)->launch_button);
        QVERIFY(shows_focus_outline(card(2)->launch_button));
    }

    void focus_returns_to_the_card_once_its_error_box_closes()
    {
        // Real boxes take the focus away and give it back when they close, which the recording
        // ones cannot show.
        auto qt_boxes = std::make_shared<QtMessageBoxes>();
        start_cards_with_one_failing(QStringLiteral("A"), qt_boxes);
        AppCard* a = card(FAILING_CARD);
        tab_to(a->action_button);
        const int scrolled = window->scroll_area->verticalScrollBar()->value();
        press_key(Qt::Key_Space);
        QCOMPARE(QApplication::focusWidget(), a);

        // The box runs its own event loop: it is closed with Escape from there.
        QStringList closed;
        QTimer closer;
        connect(&closer, &QTimer::timeout, &closer, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The timer fires every 10 ms. Early ticks find no box, or one that does not have the
            // focus yet, and leave the work to a later tick; a key sent then would go to the wrong
            // window.
            if (!box || !QApplication::focusWidget() ||
                QApplication::focusWidget()->window() != box)
                return;
            closed << box->text();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        });
        // Started before the installer is released: once the box is open, its event loop runs
        // inside the launcher's code and the timer is the test's way to act.
        closer.start(10);
        release(go_file(QStringLiteral("A")));
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, WORK_WAIT_MS);
        QVERIFY2(closed.first().startsWith(QStringLiteral("Failed to install A:\n")),
                 qPrintable(closed.first()));
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), a->action_button, WORK_WAIT_MS);
        QVERIFY(a->action_button->isEnabled());
        QVERIFY(shows_focus_outline(a->action_button));
        QCOMPARE(window->scroll_area->verticalScrollBar()->value(), scrolled);
    }

    void keyboard_uninstall_leaves_the_focus_on_its_card()
    {
        install_on_disk(QStringLiteral("A"));
        auto qt_boxes = std::make_shared<QtMessageBoxes>();
        // A stands between two other cards, so a focus that slipped either way would end up on a
        // neighbour.
        start_launcher({catalogue_entry(QStringLiteral("B")), catalogue_entry(QStringLiteral("A")),
                        catalogue_entry(QStringLiteral("C"))},
                       qt_boxes);
        AppCard* a = card(1);
        tab_to(a->uninstall_button);

        // The question is answered Yes with its key, from the box's own event loop.
        int answered = 0;
        QTimer answerer;
        connect(&answerer, &QTimer::timeout, &answerer, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // After the first answer further ticks do nothing, even while the box is still
            // closing, so Yes is pressed once.
            if (!box || answered > 0 || !QApplication::focusWidget() ||
                QApplication::focusWidget()->window() != box)
                return;
            ++answered;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Y);
        });
        answerer.start(10);
        // Returns after the question is closed, because the box runs its event loop inside this
        // key press. The number of answers can be compared straight away.
        press_key(Qt::Key_Space);
        QCOMPARE(answered, 1);
        // Uninstalled, the card offers Install, which takes the focus back from its disabled
        // uninstall button.
        QTRY_COMPARE_WITH_TIMEOUT(a->status_label->text(),
                                  QStringLiteral("Not Installed. Latest: v2.0"), WORK_WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), a->action_button, WORK_WAIT_MS);
        QVERIFY(shows_focus_outline(a->action_button));
    }

    void installer_that_installs_nowhere_leaves_not_installed()
    {
        FakeInstaller installer = installer_for(QStringLiteral("A"));
        // Exit status 0 with nothing installed: the installer claims success, yet there is no
        // folder.
        installer.root.clear();
        start_launcher({installable(QStringLiteral("A"), installer)});
        AppCard* a = card(0);
        QTest::mouseClick(a->action_button, Qt::LeftButton);
        // A failed install shows its box before the card ends the operation.
        QTRY_VERIFY_WITH_TIMEOUT(!a->install_running(), WORK_WAIT_MS);
        // The card goes by what is on disk and not by the installer's exit status, and as nothing
        // failed, no box is shown.
        QCOMPARE(a->status_label->text(), QStringLiteral("Not Installed. Latest: v2.0"));
        QVERIFY(!a->progress_bar->isVisible());
        QVERIFY(a->action_button->isEnabled());
        QVERIFY(boxes->shown.isEmpty());
    }

    void uninstall_asks_first_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("no") << false;
        QTest::newRow("yes") << true;
    }

    void uninstall_asks_first()
    {
        QFETCH(bool, answer);
        install_on_disk(QStringLiteral("A"));
        start_launcher(
            {catalogue_entry(QStringLiteral("A")), catalogue_entry(QStringLiteral("B"))});
        AppCard* a = card(0);
        boxes->answers = {answer};

        QTest::mouseClick(a->uninstall_button, Qt::LeftButton);
        // The question is asked within the click, so there is nothing to wait for.
        QCOMPARE(boxes->shown.size(), 1);
        QCOMPARE(boxes->shown.first().kind, QStringLiteral("question"));
        QCOMPARE(boxes->shown.first().title, QStringLiteral("Confirm Uninstall"));
        QCOMPARE(boxes->shown.first().text,
                 QStringLiteral("Are you sure you want to uninstall A?"));
        if (!answer) {
            // Nothing was started that could still change the card.
            QCOMPARE(worker_threads::alive(), 0);
            QVERIFY(!a->install_running());
            QVERIFY(QFileInfo::exists(install_folder(QStringLiteral("A"))));
            QCOMPARE(a->status_label->text(), QStringLiteral("Installed: v2.0"));
            QCOMPARE(boxes->shown.size(), 1);
            return;
        }
        // Changed while the uninstaller is at work. The new status of B's card below can come only
        // from a refresh of every card at the end.
        roots->install(QStringLiteral("B"), QStringLiteral("B.exe"), QByteArray("1.0"));
        QTRY_COMPARE_WITH_TIMEOUT(a->status_label->text(),
                                  QStringLiteral("Not Installed. Latest: v2.0"), WORK_WAIT_MS);
        // The program is gone (a running uninstaller cannot delete its own file on Windows).
        QVERIFY(!QFileInfo::exists(install_folder(QStringLiteral("A")) + QStringLiteral("/A.exe")));
        QCOMPARE(card(1)->status_label->text(), QStringLiteral("Update Available! v1.0 -> v2.0"));
        // Still the question alone: a successful uninstall shows no box of its own.
        QCOMPARE(boxes->shown.size(), 1);
    }

    void failed_uninstall_shows_the_box()
    {
        // The second argument leaves out unins000.exe, so the uninstall has to fail after the
        // question was answered Yes.
        install_on_disk(QStringLiteral("A"), false);
        start_launcher({catalogue_entry(QStringLiteral("A"))});
        AppCard* a = card(0);
        boxes->answers = {true};
        QTest::mouseClick(a->uninstall_button, Qt::LeftButton);
        // The first box is the question, the second the error.
        QTRY_COMPARE_WITH_TIMEOUT(boxes->shown.size(), 2, WORK_WAIT_MS);
        QCOMPARE(boxes->shown[1].title, QStringLiteral("Error"));
        QCOMPARE(boxes->shown[1].text,
                 QStringLiteral("Failed to uninstall A:\nOfficial uninstaller (unins000.exe) not "
                                "found for A."));
        QCOMPARE(a->status_label->text(), QStringLiteral("Installed: v2.0"));
        QVERIFY(a->launch_button->isEnabled());
        QVERIFY(a->uninstall_button->isEnabled());
    }

    void launch_starts_the_program_each_time()
    {
        install_on_disk(QStringLiteral("A"));
        start_launcher({catalogue_entry(QStringLiteral("A"))});
        AppCard* a = card(0);
        // Two clicks further apart than a double-click.
        set_double_click_interval(QTest::mouseDoubleClickInterval / 2);
        // The last argument moves the click's time stamp on, so it stands well apart from any
        // input before it.
        QTest::mouseClick(a->launch_button, Qt::LeftButton, {}, QPoint(), PAUSE);
        QTest::mouseClick(a->launch_button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(launches().size(), 2, WORK_WAIT_MS);
        // The program has to start in its own install folder. Canonical paths make two spellings
        // of one folder equal, as when the temporary directory is reached through a link.
        for (const QString& directory : launches())
            QCOMPARE(QFileInfo(directory).canonicalFilePath(),
                     QFileInfo(install_folder(QStringLiteral("A"))).canonicalFilePath());
        QVERIFY(boxes->shown.isEmpty());
        QCOMPARE(a->status_label->text(), QStringLiteral("Installed: v2.0"));
        QVERIFY(a->launch_button->isEnabled());
    }

    // The second click of a double-click on Update comes when the update is over, on the
    // Launch button that has taken Update's place under the pointer.
    void double_click_on_update_does_not_launch()
    {
        install_on_disk(QStringLiteral("A"));
        // Writes 1.0 over the 2.0 from install_on_disk(), so that the card offers an update.
        // Closing the file puts the text on disk before the launcher reads it.
        QFile version(install_folder(QStringLiteral("A")) + QStringLiteral("/version.txt"));
        QVERIFY(version.open(QIODevice::WriteOnly | QIODevice::Truncate));
        version.write("1.0");
        version.close();
        FakeInstaller installer = installer_for(QStringLiteral("A"));
        // The update replaces the program on disk. The new one gets the same log, so its start at
        // the end of the test can be counted.
        installer.launch_log = launch_log();
        start_launcher({installable(QStringLiteral("A"), installer)});
        AppCard* a = card(0);
        QCOMPARE(a->status_label->text(), QStringLiteral("Update Available! v1.0 -> v2.0"));
        set_double_click_interval(LONG_INTERVAL);
        // Counts the clicks the button reports, which is known at once; a start of the program
        // would show in the log only after a while.
        QSignalSpy launched(a->launch_button, &QPushButton::clicked);
        QWindow* handle = window->windowHandle();
        const QPoint at = middle_in_window(a->action_button);

        QTest::mouseClick(handle, Qt::LeftButton, {}, at, PAUSE);
        QVERIFY(a->install_running());
        QTRY_COMPARE_WITH_TIMEOUT(a->status_label->text(), QStringLiteral("Installed: v2.0"),
                                  WORK_WAIT_MS);
        // Makes sure that Launch now lies where Update was pressed. Otherwise the next click would
        // miss it, and a count of 0 would mean nothing.
        QCOMPARE(window->childAt(at), a->launch_button);
        // Sent without a pause: by its time stamp it falls within the double-click interval after
        // the press on Update, although the whole install lies between them.
        QTest::mouseClick(handle, Qt::LeftButton, {}, at);
        QCOMPARE(launched.count(), 0);

        // Clicked again after a while, Launch starts the program.
        QTest::mouseClick(handle, Qt::LeftButton, {}, at, PAUSE);
        QCOMPARE(launched.count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(launches().size(), 1, WORK_WAIT_MS);
        QCOMPARE(boxes->shown.size(), 0);
    }

    void double_press_on_launch_starts_one_copy()
    {
        install_on_disk(QStringLiteral("A"));
        start_launcher({catalogue_entry(QStringLiteral("A"))});
        AppCard* a = card(0);
        set_double_click_interval(LONG_INTERVAL);
        QSignalSpy launched(a->launch_button, &QPushButton::clicked);
        QWindow* handle = window->windowHandle();
        const QPoint at = middle_in_window(a->launch_button);

        // Sends two presses and two releases in quick succession, which must count as one click.
        QTest::mouseDClick(handle, Qt::LeftButton, {}, at, PAUSE);
        QCOMPARE(launched.count(), 1);
        // The click gave Launch the focus; two quick presses of Return, a while later.
        QTest::mouseMove(handle, at + QPoint(1, 0), PAUSE);
        QCOMPARE(QApplication::focusWidget(), a->launch_button);
        press_key(Qt::Key_Return);
        press_key(Qt::Key_Return);
        // One click from the double-click and one from the two Returns, of which the second came
        // too soon to count.
        QCOMPARE(launched.count(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(launches().size(), 2, WORK_WAIT_MS);
    }

    void failed_launch_shows_the_box()
    {
        // A program file that cannot be started: it is not executable.
        roots->install(QStringLiteral("A"), QStringLiteral("A.exe"), QByteArray("2.0"));
        start_launcher({catalogue_entry(QStringLiteral("A"))});
        AppCard* a = card(0);
        QTest::mouseClick(a->launch_button, Qt::LeftButton);
        // The start fails within the click, so the box is there when the click returns.
        QCOMPARE(boxes->shown.size(), 1);
        QCOMPARE(boxes->shown.first().title, QStringLiteral("Launch Error"));
        const QString text = boxes->shown.first().text;
        // The reason after the first line comes from the system and differs between platforms, so
        // the test asks just for some text to follow.
        QVERIFY2(text.startsWith(QStringLiteral("Could not launch A:\n")) &&
                     text.size() > QStringLiteral("Could not launch A:\n").size(),
                 qPrintable(text));
        QCOMPARE(a->status_label->text(), QStringLiteral("Installed: v2.0"));
        QVERIFY(a->launch_button->isEnabled());
    }

    void installs_run_side_by_side()
    {
        start_launcher(
            {installable(QStringLiteral("A"), installer_for(QStringLiteral("A"), true)),
             installable(QStringLiteral("B"), installer_for(QStringLiteral("B"), true))});
        AppCard* a = card(0);
        AppCard* b = card(1);
        QTest::mouseClick(a->action_button, Qt::LeftButton);
        QTest::mouseClick(b->action_button, Qt::LeftButton);
        // Both bars at 50 mean that both installers are running and waiting at the same moment, so
        // neither install waits for the other to end.
        QTRY_COMPARE_WITH_TIMEOUT(a->progress_bar->value(), 50, WORK_WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(b->progress_bar->value(), 50, WORK_WAIT_MS);
        QVERIFY(shows_installing(a) && shows_installing(b));

        // B's success refreshes every card; A keeps its installing display and its bar.
        release(go_file(QStringLiteral("B")));
        QTRY_COMPARE_WITH_TIMEOUT(b->status_label->text(), QStringLiteral("Installed: v2.0"),
                                  WORK_WAIT_MS);
        // A refresh of every card has to pass over one that installs: on disk A is not installed
        // yet, and showing that would enable its buttons in mid-install.
        QVERIFY(shows_installing(a));
        QCOMPARE(a->progress_bar->value(), 50);

        release(go_file(QStringLiteral("A")));
        QTRY_COMPARE_WITH_TIMEOUT(a->status_label->text(), QStringLiteral("Installed: v2.0"),
                                  WORK_WAIT_MS);
        QCOMPARE(b->status_label->text(), QStringLiteral("Installed: v2.0"));
        QVERIFY(boxes->shown.isEmpty());
    }

    void busy_application_refuses_a_second_install()
    {
        // Entries with one id share one installer file, so they count as one application.
        QJsonObject first =
            installable(QStringLiteral("First"), installer_for(QStringLiteral("First"), true));
        QJsonObject second = catalogue_entry(QStringLiteral("Second"));
        // The two entries keep their own titles and folders and share just the id, which is what
        // the check for a running operation has to go by.
        first[QStringLiteral("id")] = QStringLiteral("shared");
        second[QStringLiteral("id")] = QStringLiteral("shared");
        start_launcher({first, second});
        QTest::mouseClick(card(0)->action_button, Qt::LeftButton);
        // Waits until the first installer runs, so that the second press meets an operation that
        // is well under way.
        QTRY_COMPARE_WITH_TIMEOUT(card(0)->progress_bar->value(), 50, WORK_WAIT_MS);

        AppCard* other = card(1);
        QTest::mouseClick(other->action_button, Qt::LeftButton);
        QCOMPARE(boxes->shown.size(), 1);
        QCOMPARE(boxes->shown.first().title, QStringLiteral("Error"));
        QCOMPARE(boxes->shown.first().text, QStringLiteral("Failed to install Second:\n") +
                                                BUSY.arg(QStringLiteral("Second")));
        // A refused card returns to its former state within the same click. Nothing was started
        // for it, so no later event would bring it back.
        QCOMPARE(other->status_label->text(), QStringLiteral("Not Installed. Latest: v2.0"));
        QCOMPARE(other->action_button->text(), QStringLiteral("Install"));
        QVERIFY(other->action_button->isEnabled());
        QVERIFY(!other->progress_bar->isVisible());

        release(go_file(QStringLiteral("First")));
        QTRY_COMPARE_WITH_TIMEOUT(card(0)->status_label->text(), QStringLiteral("Installed: v2.0"),
                                  WORK_WAIT_MS);
        // Once the install is over, the application is free again.
        boxes->answers = {false};
        // The question appears instead of the busy message, which shows that the finished install
        // has given the application free. Answering No leaves it at that.
        QTest::mouseClick(card(0)->uninstall_button, Qt::LeftButton);
        QCOMPARE(boxes->shown.last().title, QStringLiteral("Confirm Uninstall"));
    }

    void busy_application_refuses_everything_during_an_uninstall()
    {
        install_on_disk(QStringLiteral("A"), true, true);
        // Without the version file the card is in a state that offers Update, Launch and Uninstall
        // together, so each of the three can be pressed during the uninstall.
        QFile::remove(install_folder(QStringLiteral("A")) + QStringLiteral("/version.txt"));
        start_launcher({catalogue_entry(QStringLiteral("A"))});
        AppCard* a = card(0);
        boxes->answers = {true};
        QTest::mouseClick(a->uninstall_button, Qt::LeftButton);
        // The worker exists as soon as the click returns, and it waits for the go file, so the
        // presses below meet a running uninstall.
        QCOMPARE(worker_threads::alive(), 1);

        // The display stays as it was, with every button usable, but each press is refused.
        QCOMPARE(a->status_label->text(),
                 QStringLiteral("Installed (Version Unknown). Latest: v2.0"));
        QTest::mouseClick(a->launch_button, Qt::LeftButton);
        QTest::mouseClick(a->uninstall_button, Qt::LeftButton);
        QTest::mouseClick(a->action_button, Qt::LeftButton);
        const QString busy = BUSY.arg(QStringLiteral("A"));
        // The first question and three refusals, in the order of the presses. The second press on
        // Uninstall is refused before it asks, or there would be another question in the list.
        QCOMPARE(boxes->shown.size(), 4);
        QCOMPARE(boxes->shown[1].title, QStringLiteral("Launch Error"));
        QCOMPARE(boxes->shown[1].text, QStringLiteral("Could not launch A:\n") + busy);
        QCOMPARE(boxes->shown[2].title, QStringLiteral("Error"));
        QCOMPARE(boxes->shown[2].text, QStringLiteral("Failed to uninstall A:\n") + busy);
        QCOMPARE(boxes->shown[3].title, QStringLiteral("Error"));
        QCOMPARE(boxes->shown[3].text, QStringLiteral("Failed to install A:\n") + busy);
        QCOMPARE(a->status_label->text(),
                 QStringLiteral("Installed (Version Unknown). Latest: v2.0"));
        QVERIFY(a->action_button->isEnabled() && a->launch_button->isEnabled());
        QVERIFY(!a->install_running());
        // The refused launch did not start the program: not even a log file was made.
        QVERIFY(!QFileInfo::exists(launch_log()));

        // Once released, the uninstaller finishes and the card follows; the refused presses have
        // not disturbed it.
        release(go_file(QStringLiteral("A")));
        QTRY_COMPARE_WITH_TIMEOUT(a->status_label->text(),
                                  QStringLiteral("Not Installed. Latest: v2.0"), WORK_WAIT_MS);
    }
};

// Makes the application object and runs the private slots as tests. The class is declared in this
// source file and uses Q_OBJECT, so the code that moc generates for it has to be included here.
QTEST_MAIN(TestAppCard)
#include "tst_app_card.moc"
