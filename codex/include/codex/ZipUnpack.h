// Unpacking the entries of zip archives that come from outside (minizip), for every module that
// unpacks them: an entry is written only where its name, as the file functions resolve it, lies
// below the folder it is unpacked into. Library CodexZipUnpack.
#pragma once

#include <base/CString.h>
#include <base/Path.h>

#include <string>

#include <unzip.h>

namespace codex {

enum class ZipEntryResult {
  kWritten,  // the file was written whole
  kFolder,   // a folder entry: the folder is there
  kKept,     // a regular file of the entry's size was already there and is kept (keepPresent)
  kRefused,  // a link, an absolute or drive name, or a name that would leave the folder
  kFailed,   // unreadable entry information, folders or file that could not be made, data short,
             // long or damaged
};

// Unpacks the archive's current entry below `folder` (a system path with "\" or "/"): the folders
// of its name made without following a link, the file written without following a link at its
// own name, never beyond its declared size, and removed again when it comes out shorter or longer
// or its checksum fails. `name` gets the entry's name as the archive holds it ("" when it cannot
// be read). `listings`, when given, keeps the folders' listings for the whole archive (one per
// archive and thread): each folder is read once, not once per new file.
ZipEntryResult UnpackCurrentZipEntry(unzFile zip, const CString& folder, bool keepPresent, std::string& name,
                                     base::FolderListingCache* listings = nullptr);

}  // namespace codex
