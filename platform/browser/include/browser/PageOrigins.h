// Which pages reach the script bridge. Shared by the program's view and the web process
// extension, which both decide it.
#pragma once

#include <string>
#include <vector>

namespace browserwire {

// Whether a page (or frame) at `url` may reach the program's script bridge, `origins` being
// "http://host:port" texts and "file:///folder/" texts. An http(s) address must begin with one
// of the origins and end there or go on with a path, query or fragment, so that
// "http://his:8080" allows "http://his:8080/a.htm" but not "http://his:80801/" nor
// "http://his:8080.evil/"; scheme and host compare without regard to case. A file address is
// allowed when the file the engine opens for it (its path percent-decoded, "." and ".." and the
// links along it followed as the kernel walks them) lies below an allowed folder.
bool OriginAllowed(const std::string& url, const std::vector<std::string>& origins);

// The local path of a "file:" address (no host or "localhost"; query and fragment dropped; every
// escape decoded, as the engine decodes them to open the file); empty for anything else, and for
// an escaped NUL.
std::string FileUrlPath(const std::string& url);

}  // namespace browserwire
