// Prints every startup-notification message sent to the root window of the
// display, one a line ("remove: ID=..."), after a first line "prêt" once it
// listens: what a desktop's launch feedback reads.

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

xcb_atom_t atome(xcb_connection_t* connexion, const char* nom)
{
    xcb_intern_atom_reply_t* reponse =
        xcb_intern_atom_reply(connexion, xcb_intern_atom(connexion, 0, std::uint16_t(std::strlen(nom)), nom), nullptr);
    const xcb_atom_t atome = reponse ? reponse->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reponse);
    return atome;
}

} // namespace

int main()
{
    xcb_connection_t* connexion = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connexion))
        return 1;
    const xcb_window_t racine = xcb_setup_roots_iterator(xcb_get_setup(connexion)).data->root;
    const std::uint32_t masque = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connexion, racine, XCB_CW_EVENT_MASK, &masque);
    const xcb_atom_t debut = atome(connexion, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t suite = atome(connexion, "_NET_STARTUP_INFO");
    std::printf("prêt\n");
    std::fflush(stdout);
    // A message comes in pieces of 20 bytes, each sender's in turn.
    std::map<xcb_window_t, std::string> messages;
    while (xcb_generic_event_t* evenement = xcb_wait_for_event(connexion)) {
        const auto* message = reinterpret_cast<xcb_client_message_event_t*>(evenement);
        if ((evenement->response_type & 0x7f) == XCB_CLIENT_MESSAGE && (message->type == debut || message->type == suite)) {
            std::string& texte = messages[message->window];
            if (message->type == debut)
                texte.clear();
            for (char c : message->data.data8) {
                if (c == '\0') {
                    std::printf("%s\n", texte.c_str());
                    std::fflush(stdout);
                    texte.clear();
                    break;
                }
                texte += c;
            }
        }
        std::free(evenement);
    }
    return 0;
}
