#include "app_manager/app_manager.h"
#include "launcher_test_support.h"
#include "ui/app_card/app_card.h"
#include "ui/app_card/card_host.h"
#include "ui/app_card/theme.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const QColor UPDATE_FILL(0x02, 0x88, 0xD1);
const QColor DANGER(0x8B, 0x00, 0x00);

// A window that holds cards the way the launcher does, with recorded boxes.
class TestHost : public QWidget, public CardHost {
public:
    TestHost() {
        theme::apply(this);
        new QVBoxLayout(this);
        resize(420, 360);
    }

    void refresh_all_cards() override {
        ++refreshes;
        for (AppCard* card : findChildren<AppCard*>())
            card->update_ui();
    }
    MessageBoxes& message_boxes() override { return boxes; }
    BusyApplications& busy_applications() override { return busy; }

    AppCard* add_card(const AppInfo& app_info, const AppManager& manager,
                      const HttpResult& icon = {}) {
        auto* card = new AppCard(this, app_info, manager, icon);
        layout()->addWidget(card);
        return card;
    }

    RecordingMessageBoxes boxes;
    BusyApplications busy;
    int refreshes = 0;
};

AppInfo entry(const std::optional<QString>& latest_version = QStringLiteral("2.0")) {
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

HttpResult icon_answer(const QByteArray& body) {
    HttpResult result;
    result.response = HttpResponse{};
    result.response->status = 200;
    result.response->body = body;
    return result;
}

// The colour a button is painted with, away from its text and rounded corners.
QColor fill_of(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    return image.pixelColor(4, image.height() / 2);
}

// The card's own colour at the far right of a widget's row, where only the card paints.
QColor card_fill_beside(AppCard* card, const QWidget* widget) {
    const QImage image = card->grab().toImage();
    return image.pixelColor(card->width() - 6, widget->mapTo(card, widget->rect().center()).y());
}

// Moves the pointer onto `widget` from outside it, so that it enters even when the previous
// test left the pointer at the same place.
void point_at(QWidget* widget, QPoint position = QPoint()) {
    QTest::mouseMove(widget->window(), QPoint(1, 1));
    QTest::mouseMove(widget, position);
}

QColor text_color_of(const QLabel* label) {
    return label->palette().color(QPalette::WindowText);
}

} // namespace

class TestAppCard : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TemporaryRoots> roots;
    std::unique_ptr<AppManager> manager;
    std::unique_ptr<TestHost> host;

    void show_host() {
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    }

private slots:
    void init() {
        roots = std::make_unique<TemporaryRoots>();
        manager = std::make_unique<AppManager>();
        host = std::make_unique<TestHost>();
    }

    void cleanup() {
        host.reset();
        manager.reset();
        roots.reset();
    }

    void states_data() {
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
        QTest::newRow("installed, no latest version")
            << "1.0" << none << "Installed: v1.0" << green << "" << false << true << true;
        QTest::newRow("update available") << "1.0" << latest << "Update Available! v1.0 -> v2.0"
                                          << orange << "Update" << true << true << true;
        QTest::newRow("update recommended")
            << "-" << latest << "Installed (Version Unknown). Latest: v2.0" << cornflower
            << "Update" << true << true << true;
        QTest::newRow("version unknown, no latest version")
            << "-" << none << "Installed (Version Unknown). Latest: vN/A" << cornflower << "Update"
            << true << true << true;
    }

    void states() {
        QFETCH(QString, installed);
        QFETCH(std::optional<QString>, latest);
        QFETCH(QString, status_text);
        QFETCH(QColor, status_color);
        QFETCH(QString, action);
        QFETCH(bool, update_fill);
        QFETCH(bool, launch_shown);
        QFETCH(bool, uninstall_enabled);

        if (!installed.isEmpty())
            roots->install(QStringLiteral("App"), QStringLiteral("App.exe"),
                           installed == QLatin1String("-") ? std::nullopt
                                                           : std::optional(installed.toUtf8()));
        const AppInfo app = entry(latest);
        AppCard* card = host->add_card(app, *manager);
        show_host();

        QCOMPARE(card->status_label->text(), status_text);
        QCOMPARE(text_color_of(card->status_label), status_color);
        QCOMPARE(card->action_button->isVisible(), !action.isEmpty());
        if (!action.isEmpty()) {
            QCOMPARE(card->action_button->text(), action);
            QVERIFY(card->action_button->isEnabled());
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
            point_at(card->action_button);
            QTRY_VERIFY(card->action_button->underMouse());
            QCOMPARE(fill_of(card->action_button), DANGER);
        }
    }

    void leaving_an_update_state_restores_the_default_fill() {
        roots->install(QStringLiteral("App"), QStringLiteral("App.exe"), QByteArray("1.0"));
        const AppInfo app = entry();
        AppCard* card = host->add_card(app, *manager);
        show_host();
        QCOMPARE(fill_of(card->action_button), UPDATE_FILL);

        roots->remove(QStringLiteral("App"));
        card->update_ui();
        QCOMPARE(card->status_label->text(), QStringLiteral("Not Installed. Latest: v2.0"));
        QCOMPARE(card->action_button->text(), QStringLiteral("Install"));
        QCOMPARE(fill_of(card->action_button), theme::button_color());
        QVERIFY(!card->launch_button->isVisible());
    }

    void update_and_launch_share_the_first_column() {
        roots->install(QStringLiteral("App"), QStringLiteral("App.exe"), QByteArray("1.0"));
        const AppInfo app = entry();
        AppCard* card = host->add_card(app, *manager);
        show_host();

        const QRect update = card->action_button->geometry();
        const QRect launch = card->launch_button->geometry();
        const QRect uninstall = card->uninstall_button->geometry();
        QCOMPARE(update.top(), launch.top());
        QVERIFY(update.right() < launch.left());
        QVERIFY(launch.right() < uninstall.left());
        QVERIFY(std::abs(update.width() - launch.width()) <= 1);
        QVERIFY(update.width() > 40);

        // Alone in the column, Launch takes all of it.
        roots->install(QStringLiteral("App"), QStringLiteral("App.exe"), QByteArray("2.0"));
        card->update_ui();
        QCoreApplication::processEvents();
        QTRY_COMPARE(card->launch_button->geometry().left(), update.left());
        QCOMPARE(card->launch_button->geometry().right(), launch.right());
    }

    void hover_covers_the_inner_widgets() {
        const AppInfo app = entry();
        AppCard* card = host->add_card(app, *manager);
        show_host();
        QCOMPARE(card->background_color(), card->original_color);
        QCOMPARE(card->hover_color, QColor(0x3a, 0x3d, 0x40));

        point_at(card, QPoint(card->width() - 4, card->height() / 2));
        QTRY_COMPARE(card->background_color(), card->hover_color);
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
        QCOMPARE(card_fill_beside(card, card->status_label), card->hover_color);

        // Off the card, onto the window around it.
        QTest::mouseMove(host.get(), QPoint(2, 2));
        QTRY_VERIFY(!card->underMouse());
        QCOMPARE(card->background_color(), card->original_color);
        QCOMPARE(card_fill_beside(card, card->status_label), card->original_color);
    }

    void layout_of_a_card() {
        AppInfo app = entry();
        app.description = QStringLiteral(
            "A description long enough to need more than one line at the wrap length of the "
            "card, so that it breaks into several lines.");
        AppCard* card = host->add_card(app, *manager);
        show_host();

        QCOMPARE(card->title_label->font().pixelSize(), 18);
        QVERIFY(card->title_label->font().bold());
        QCOMPARE(card->status_label->font().pixelSize(), 12);
        QCOMPARE(card->uninstall_button->font().pixelSize(), 20);
        QCOMPARE(card->uninstall_button->width(), 40);
        QCOMPARE(card->uninstall_button->text(), QStringLiteral("\U0001F5D1\uFE0F"));
        const QImage uninstall = card->uninstall_button->grab().toImage();
        QCOMPARE(uninstall.pixelColor(0, uninstall.height() / 2), QColor(0x66, 0x66, 0x66));
        QCOMPARE(card->launch_button->text(), QStringLiteral("Launch"));
        QCOMPARE(card->separator->height(), 1);

        QVERIFY(card->description_label->width() <= 250);
        QVERIFY(card->description_label->width() > 200);
        QVERIFY(card->description_label->height() >=
                2 * card->description_label->fontMetrics().lineSpacing());
        QCOMPARE(card->description_label->geometry().left(), 15);

        // The hidden progress bar keeps its place: showing it changes no other widget.
        QVERIFY(card->progress_bar->sizePolicy().retainSizeWhenHidden());
        const QRect buttons = card->button_frame->geometry();
        const QSize hint = card->sizeHint();
        card->progress_bar->show();
        QCoreApplication::processEvents();
        QCOMPARE(card->button_frame->geometry(), buttons);
        QCOMPARE(card->sizeHint(), hint);
        QCOMPARE(card->progress_bar->geometry().left(), 10);
    }

    void icons_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("image");
        QTest::newRow("wide PNG") << png_image(QSize(100, 30), Qt::red) << true;
        QTest::newRow("tall PNG") << png_image(QSize(8, 90), Qt::green) << true;
        QTest::newRow("not an image") << QByteArray("<html>nope</html>") << false;
        QTest::newRow("empty body") << QByteArray() << false;
    }

    void icons() {
        QFETCH(QByteArray, body);
        QFETCH(bool, image);
        const AppInfo app = entry();
        AppCard* card = host->add_card(app, *manager, icon_answer(body));
        QCOMPARE(card->icon_label->size(), QSize(48, 48));
        QCOMPARE(card->icon.has_value(), image);
        if (image) {
            QVERIFY(card->icon_label->text().isEmpty());
            QCOMPARE(card->icon_label->pixmap().deviceIndependentSize(), QSizeF(48, 48));
        } else {
            QVERIFY(card->icon_label->pixmap().isNull());
            QCOMPARE(card->icon_label->text(), QStringLiteral("Icon"));
        }
    }

    void failed_icon_download_gives_the_placeholder() {
        const AppInfo app = entry();
        HttpResult failure;
        failure.error = QStringLiteral("404 Not Found: https://127.0.0.1:9/icons/App.png");
        AppCard* card = host->add_card(app, *manager, failure);
        QVERIFY(!card->icon);
        QCOMPARE(card->icon_label->text(), QStringLiteral("Icon"));
        QCOMPARE(card->title_label->text(), QStringLiteral("App"));
    }

    void catalogue_text_is_plain_text() {
        AppInfo app = entry(QStringLiteral("<b>3</b>"));
        app.title = QStringLiteral("<h1>Big</h1><img src=\"x.png\">");
        app.description = QStringLiteral("<i>slanted</i> &lt;");
        AppCard* card = host->add_card(app, *manager);
        QCOMPARE(card->title_label->text(), app.title);
        QCOMPARE(card->description_label->text(), app.description);
        QCOMPARE(card->status_label->text(), QStringLiteral("Not Installed. Latest: v<b>3</b>"));
        for (const QLabel* label : card->findChildren<QLabel*>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
    }
};

QTEST_MAIN(TestAppCard)
#include "tst_app_card.moc"
