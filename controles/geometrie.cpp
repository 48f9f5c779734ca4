/*
 * Centres dialogs on the recorded desk: 324 wide in 800, one starts 238 from its left.
 */
#include "controles/geometrie.h"

TGeometrie geometrie_main;

QPoint centre_sur_main(QSize taille)
{
    return QPoint(geometrie_main.left + (geometrie_main.width - taille.width()) / 2,
                  geometrie_main.top + (geometrie_main.height - taille.height()) / 2);
}
