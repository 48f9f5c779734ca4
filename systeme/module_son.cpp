#include "systeme/lecteur_son.h"

// The entry point of the sound module, loaded on the first sound: until then
// neither Qt Multimedia, the sound server's client nor the decoders are in
// the process.
extern "C" Q_DECL_EXPORT LecteurSon* cree_lecteur_son()
{
    return new LecteurSonQt;
}
