/*
 * Supplies the French wording of the texts declared in ResStrings.h, for programs that link this
 * translation.
 */
#include "platform/vcl/ResStrings.h"

namespace vcl {

// Accented letters have to be stored as UTF-8, since the message box in Dialogs.cpp decodes its
// text as UTF-8.
const char* const SInvalidRegType = "Type de données incorrect pour '%s'";
const char* const SRegSetDataFailed = "Erreur à définition des données pour '%s'";
const char* const SRegReadOnly =
    "Les paramètres ne peuvent pas être enregistrés : %s est en lecture seule. Ils y sont lus, et "
    "ce qui est changé maintenant dure jusqu'à la fin du programme.";
const char* const SRegGetDataFailed = "Erreur à l'obtention des données pour '%s'";
const char* const SRegCreateFailed = "Impossible de créer la clé %s";
const char* const SInvalidInteger = "'%s' n'est pas une valeur entière correcte";
// The file name has to come before the reason, because Format hands out arguments in order.
const char* const SFOpenError = "Impossible d'ouvrir le fichier \"%s\". %s";
const char* const SInvalidBitmap = "Image bitmap incorrecte";
const char* const SUnknownExtension = "Extension de fichier image inconnue (.%s)";
const char* const SInvalidImageSize = "Taille d'image incorrecte";
const char* const SListIndexError = "Index de liste hors limites (%d)";

}  // namespace vcl
