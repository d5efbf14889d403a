// The one place the settings document's library code is compiled.
#define SI_IMPLEMENTATION
#include "runtime/settings/IniDocument.h"

template class CSimpleIniTempl<wchar_t, SI_GenericNoCase<wchar_t>, IniTextConverter>;
