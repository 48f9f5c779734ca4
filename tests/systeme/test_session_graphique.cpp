/*
 * Checks the choice of a Qt platform from a session's variables and command line, and the
 * detection of an X display used inside a Wayland session. choix builds both inputs as plain
 * values from each row and hands them to choisit_plateforme. xwayland passes only a platform name,
 * so it sets WAYLAND_DISPLAY in the process itself for the call and puts it back afterwards.
 */
#include "systeme/session_graphique.h"
#include "tests/support/soutien_noyau.h"

#include <QStringList>

class TestSessionGraphique : public QObject
{
    Q_OBJECT

private slots:
    void choix_data();
    void choix();
    void xwayland_data();
    void xwayland();
};

void TestSessionGraphique::choix_data()
{
    QTest::addColumn<QStringList>("environnement");
    QTest::addColumn<QStringList>("arguments");
    // "xcb;wayland" is a list in Qt's form, tried from left to right: X first, Wayland if that
    // fails. Empty means that no platform is named.
    QTest::addColumn<QString>("plateforme");
    QTest::addColumn<bool>("averti");

    const QStringList wayland_et_x = {"WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0"};
    QTest::newRow("Wayland avec XWayland") << wayland_et_x << QStringList() << "xcb;wayland" << false;
    QTest::newRow("session de type wayland avec XWayland")
        << QStringList{"XDG_SESSION_TYPE=wayland", "DISPLAY=:1"} << QStringList() << "xcb;wayland" << false;
    // Wayland without a usable X display: no platform is named and a warning is expected. An empty
    // DISPLAY counts as none.
    QTest::newRow("Wayland seul") << QStringList{"WAYLAND_DISPLAY=wayland-0"} << QStringList() << "" << true;
    QTest::newRow("Wayland, DISPLAY vide")
        << QStringList{"WAYLAND_DISPLAY=wayland-0", "DISPLAY="} << QStringList() << "" << true;
    QTest::newRow("session de type wayland seule")
        << QStringList{"XDG_SESSION_TYPE=wayland"} << QStringList() << "" << true;
    QTest::newRow("session X") << QStringList{"DISPLAY=:0", "XDG_SESSION_TYPE=x11"} << QStringList() << "" << false;
    // An empty WAYLAND_DISPLAY is no sign of Wayland, so the outcome is that of a plain X session.
    QTest::newRow("WAYLAND_DISPLAY vide, session X")
        << QStringList{"WAYLAND_DISPLAY=", "DISPLAY=:0"} << QStringList() << "" << false;
    QTest::newRow("aucun affichage") << QStringList() << QStringList() << "" << false;
    // A platform the user chose leaves the result empty, and also silences the warning when there
    // is no XWayland.
    QTest::newRow("Wayland natif choisi")
        << wayland_et_x + QStringList{"QT_QPA_PLATFORM=wayland"} << QStringList() << "" << false;
    QTest::newRow("Wayland natif choisi sans XWayland")
        << QStringList{"WAYLAND_DISPLAY=wayland-0", "QT_QPA_PLATFORM=wayland"} << QStringList() << "" << false;
    QTest::newRow("autre plateforme choisie")
        << wayland_et_x + QStringList{"QT_QPA_PLATFORM=offscreen"} << QStringList() << "" << false;
    // Set but empty is no choice: the result is the same as without the variable.
    QTest::newRow("QT_QPA_PLATFORM vide") << wayland_et_x + QStringList{"QT_QPA_PLATFORM="} << QStringList() << "xcb;wayland"
                                          << false;
    QTest::newRow("-platform") << wayland_et_x << QStringList{"-platform", "wayland"} << "" << false;
    QTest::newRow("--platform") << wayland_et_x << QStringList{"--platform", "wayland"} << "" << false;
    // The option counts only with a name after it, and a name only with the option before it, as
    // the last row shows.
    QTest::newRow("-platform sans nom, ignoré par Qt")
        << wayland_et_x << QStringList{"-platform"} << "xcb;wayland" << false;
    QTest::newRow("-platform seul dans Wayland seul")
        << QStringList{"WAYLAND_DISPLAY=wayland-0"} << QStringList{"-platform", "wayland"} << "" << false;
    QTest::newRow("nom d'une plateforme sans l'option")
        << wayland_et_x << QStringList{"wayland"} << "xcb;wayland" << false;
}

void TestSessionGraphique::choix()
{
    QFETCH(QStringList, environnement);
    QFETCH(QStringList, arguments);
    QFETCH(QString, plateforme);
    QFETCH(bool, averti);

    Environnement variables;
    // Cut at the first '=' only: "DISPLAY=" becomes a present key with an empty value, a different
    // input from an absent variable.
    for (const QString& variable : environnement)
        variables[variable.section('=', 0, 0).toStdString()] = variable.section('=', 1).toStdString();
    std::vector<std::string> argv = {"tavelorn"};
    for (const QString& argument : arguments)
        argv.push_back(argument.toStdString());

    const ChoixPlateforme choix = choisit_plateforme(variables, argv);
    QCOMPARE(QString::fromStdString(choix.plateforme), plateforme);
    const QString avertissement = QString::fromStdString(choix.avertissement);
    if (averti) {
        // One French line of the program's own, that names the cause.
        QVERIFY(avertissement.startsWith("TAVELORN : "));
        QVERIFY(avertissement.contains("Wayland"));
        QVERIFY(avertissement.contains("fenêtres"));
        QVERIFY(!avertissement.contains('\n'));
    } else {
        QCOMPARE(avertissement, QString());
    }
}

void TestSessionGraphique::xwayland_data()
{
    QTest::addColumn<QString>("plateforme");
    QTest::addColumn<bool>("wayland_display");
    QTest::addColumn<bool>("attendu");
    // Neither condition is enough alone: xcb and a set WAYLAND_DISPLAY are both needed for true.
    QTest::newRow("X dans une session Wayland") << "xcb" << true << true;
    QTest::newRow("X seul") << "xcb" << false << false;
    QTest::newRow("Wayland natif") << "wayland" << true << false;
    QTest::newRow("hors écran") << "offscreen" << false << false;
}

void TestSessionGraphique::xwayland()
{
    QFETCH(QString, plateforme);
    QFETCH(bool, wayland_display);
    const QByteArray avant = qgetenv("WAYLAND_DISPLAY");
    // qgetenv returns an empty array for an unset variable as for an empty one, so this flag
    // decides between restoring and unsetting.
    const bool etait_fixee = qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    if (wayland_display)
        qputenv("WAYLAND_DISPLAY", "wayland-0");
    else
        qunsetenv("WAYLAND_DISPLAY");
    // Kept in a variable so that the environment is restored before QTEST, which leaves the
    // function on a failure.
    const bool vu = sous_xwayland(plateforme.toStdString());
    if (etait_fixee)
        qputenv("WAYLAND_DISPLAY", avant);
    else
        qunsetenv("WAYLAND_DISPLAY");
    QTEST(vu, "attendu");
}

TAV_TEST_NOYAU_MAIN(TestSessionGraphique)
#include "test_session_graphique.moc"
