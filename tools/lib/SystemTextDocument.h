#pragma once
// The program's built-in system text: 82 records (read error, save-data and network messages in
// English, Japanese and Korean) as a GST document. The build turns it into the table image the
// program carries (qvtool systext); tests build the same image.

#include "GstWriter.h"

namespace qvtools {

GstDocument systemTextDocument();

}  // namespace qvtools
