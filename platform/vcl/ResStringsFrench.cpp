#include "platform/vcl/ResStrings.h"

namespace vcl {

const char* const SInvalidRegType = "Type de données incorrect pour '%s'";
const char* const SRegSetDataFailed = "Erreur à définition des données pour '%s'";
const char* const SRegGetDataFailed = "Erreur à l'obtention des données pour '%s'";
const char* const SRegCreateFailed = "Impossible de créer la clé %s";
const char* const SInvalidInteger = "'%s' n'est pas une valeur entière correcte";

}  // namespace vcl
