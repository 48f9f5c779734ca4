#include "session/premier_plan.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr char prefixe_moment[] = "_TIME";

xcb_connection_t* connexion_x11()
{
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atome(xcb_connection_t* connexion, const char* nom)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reponse(
        xcb_intern_atom_reply(connexion, xcb_intern_atom(connexion, 0, std::uint16_t(std::strlen(nom)), nom), nullptr),
        &std::free);
    return reponse ? reponse->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t racine(xcb_connection_t* connexion)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connexion)).data->root;
}

// The server's clock is read by touching a property of a window of our own
// and reading the time of the notice it sends back, on a connection of its
// own: a launch handed over makes no other, and in the desk Qt's reader of
// events would take that notice first. XCB_CURRENT_TIME when no X server
// answers.
xcb_timestamp_t moment_du_serveur()
{
    xcb_connection_t* connexion = xcb_connect(nullptr, nullptr);
    xcb_timestamp_t moment = XCB_CURRENT_TIME;
    if (!xcb_connection_has_error(connexion)) {
        const xcb_window_t fenetre = xcb_generate_id(connexion);
        const std::uint32_t masque = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connexion, XCB_COPY_FROM_PARENT, fenetre, racine(connexion), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &masque);
        xcb_change_property(connexion, XCB_PROP_MODE_APPEND, fenetre, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
        xcb_flush(connexion);
        while (xcb_generic_event_t* evenement = xcb_wait_for_event(connexion)) {
            const bool notice = (evenement->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
            if (notice)
                moment = reinterpret_cast<xcb_property_notify_event_t*>(evenement)->time;
            std::free(evenement);
            if (notice)
                break;
        }
    }
    xcb_disconnect(connexion);
    return moment;
}

xcb_timestamp_t moment_du_jeton(const QByteArray& jeton)
{
    const qsizetype place = jeton.lastIndexOf(prefixe_moment);
    return place < 0 ? XCB_CURRENT_TIME : jeton.mid(place + qsizetype(std::strlen(prefixe_moment))).toUInt();
}

void envoie_a_la_racine(xcb_connection_t* connexion, xcb_window_t fenetre, xcb_atom_t type,
                        const std::uint32_t (&donnees)[5], std::uint8_t format, std::uint32_t masque)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = format;
    message.window = fenetre;
    message.type = type;
    std::memcpy(message.data.data32, donnees, sizeof donnees);
    xcb_send_event(connexion, 0, racine(connexion), masque, reinterpret_cast<const char*>(&message));
}

// The window manager gives the focus to a window asked for by the user at
// that moment, and only blinks one that would steal it.
void demande_le_focus(xcb_connection_t* connexion, QWidget* fenetre, xcb_timestamp_t moment)
{
    const std::uint32_t donnees[5] = {1, moment, 0, 0, 0};
    envoie_a_la_racine(connexion, xcb_window_t(fenetre->winId()), atome(connexion, "_NET_ACTIVE_WINDOW"), donnees, 32,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
}

// The launch's busy pointer and spinner stop: the program it launched is up.
void termine_le_lancement(xcb_connection_t* connexion, QWidget* fenetre, const QByteArray& identifiant)
{
    QByteArray texte = "remove: ID=\"";
    for (char c : identifiant) {
        if (c == '"' || c == '\\' || c == ' ')
            texte += '\\';
        texte += c;
    }
    texte += "\"";
    texte += '\0';
    xcb_atom_t type = atome(connexion, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t suite = atome(connexion, "_NET_STARTUP_INFO");
    for (qsizetype debut = 0; debut < texte.size(); debut += 20) {
        std::uint32_t donnees[5] = {};
        std::memcpy(donnees, texte.constData() + debut, size_t(std::min<qsizetype>(20, texte.size() - debut)));
        envoie_a_la_racine(connexion, xcb_window_t(fenetre->winId()), type, donnees, 8,
                           XCB_EVENT_MASK_PROPERTY_CHANGE);
        type = suite;
    }
}

} // namespace

QByteArray jeton_de_lancement(const QByteArray& identifiant_de_lancement)
{
    if (!identifiant_de_lancement.isEmpty())
        return identifiant_de_lancement;
    const xcb_timestamp_t moment = moment_du_serveur();
    return moment == XCB_CURRENT_TIME ? QByteArray() : prefixe_moment + QByteArray::number(moment);
}

void amene_au_premier_plan(QWidget* bureau, const QByteArray& jeton)
{
    bureau->setWindowState(bureau->windowState() & ~Qt::WindowMinimized);
    bureau->show();
    bureau->raise();
    // A dialog open over the desk is what the user works in.
    QWidget* fenetre = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : bureau;
    fenetre->raise();
    xcb_connection_t* connexion = connexion_x11();
    const xcb_timestamp_t moment = moment_du_jeton(jeton);
    if (!connexion || moment == XCB_CURRENT_TIME)
        fenetre->activateWindow();
    else
        demande_le_focus(connexion, fenetre, moment);
    if (!connexion)
        return;
    // A startup identifier, with its moment or without one: the launch's
    // feedback goes on until it is told to stop.
    if (!jeton.isEmpty() && !jeton.startsWith(prefixe_moment))
        termine_le_lancement(connexion, fenetre, jeton);
    xcb_flush(connexion);
}
