// The rich text control layer: document model and RTF streams, layout, painting and printing,
// and the "RichEdit20A" window with its MFC class CRichEditCtrl.
#pragma once

#include <richedit/CRichEditCtrl.h>
#include <richedit/DocumentPrinter.h>
#include <richedit/DocumentStream.h>
#include <richedit/FixedFontMetrics.h>
#include <richedit/FontCache.h>
#include <richedit/FontMetrics.h>
#include <richedit/GdiFontMetrics.h>
#include <richedit/FormatTable.h>
#include <richedit/RichEditMessages.h>
#include <richedit/PictureObject.h>
#include <richedit/RichEditOle.h>
#include <richedit/RichEditTypes.h>
#include <richedit/RtfReader.h>
#include <richedit/RtfWriter.h>
#include <richedit/TextDocument.h>
#include <richedit/TextLayout.h>
