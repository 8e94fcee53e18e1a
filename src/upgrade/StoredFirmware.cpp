#include "upgrade/EmbeddedFirmware.h"
#include "upgrade/FirmwareCatalogue.h"

// Kept apart from the catalogue so that a program using only FirmwareCatalogue needs no
// firmware library.
FirmwareCatalogue& StoredFirmware()
{
    static FirmwareCatalogue catalogue(EmbeddedFirmwareImages());
    return catalogue;
}
