// What a page may name: file names completed from where it came from, the addresses the control
// fetches for it, and the folder names it may create.
#include <aula/PageAddress.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string S(const CString& s) { return s.GetString(); }

// A page folder always gets "/" as its separator, whereas a host folder keeps the one it has.
// Without any separator the page address is returned unchanged, but the host folder is empty.
TEST(PageAddress, PageAndHostFolders) {
  EXPECT_EQ(S(PageFolderOf("http://h/edu/page.htm")), "http://h/edu");
  EXPECT_EQ(S(PageFolderOf("file:///C:\\web\\page.htm")), "file:///C:/web");
  EXPECT_EQ(S(PageFolderOf("page.htm")), "page.htm");
  EXPECT_EQ(S(HostFolderOf("C:\\Program Files\\IE\\iexplore.exe")), "C:\\Program Files\\IE");
  EXPECT_EQ(S(HostFolderOf("/usr/bin/comhost")), "/usr/bin");
  EXPECT_EQ(S(HostFolderOf("\\iexplore.exe")), "");
  EXPECT_EQ(S(HostFolderOf("iexplore.exe")), "");
}

TEST(PageAddress, AddFileCompletion) {
  struct Case {
    const char* name;
    const char* page;
    const char* host;
    const char* entry;
  };
  // With a page folder, leading separators are dropped and "\" becomes "/"; without one, the host
  // folder is joined with "\" instead. Names that are complete by themselves stay as they are:
  // http and https addresses in any case, drive paths and, without a page, paths that start with
  // two separators.
  const Case cases[] = {
      {"img/1.dcm", "http://h/edu", "", "http://h/edu/img/1.dcm"},
      {"\\img\\1.dcm", "http://h/edu", "", "http://h/edu/img/1.dcm"},
      {"//img/1.dcm", "http://h/edu", "", "http://h/edu/img/1.dcm"},
      {"http://other/1.dcm", "http://h/edu", "", "http://other/1.dcm"},
      {"HTTPS://other/1.dcm", "http://h/edu", "", "HTTPS://other/1.dcm"},
      {"img/1.dcm", "", "C:\\IE", "C:\\IE\\img\\1.dcm"},
      {"D:\\img\\1.dcm", "", "C:\\IE", "D:\\img\\1.dcm"},
      {"\\\\server\\share\\1.dcm", "", "C:\\IE", "\\\\server\\share\\1.dcm"},
      {"//server/share/1.dcm", "", "C:\\IE", "//server/share/1.dcm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(S(CompleteFileName(c.name, c.page, c.host)), c.entry);
  }
}

TEST(PageAddress, Origins) {
  struct Case {
    const char* url;
    const char* origin;
  };
  // An origin is scheme, host and port, with the first two in lower case and the default port
  // written out, so that equal origins are equal strings. The result is empty for user data in
  // front of the host, ports outside 1 to 65535 or with other characters, a missing host and any
  // other scheme.
  const Case cases[] = {
      {"http://127.0.0.1:8080/a/b.xml", "http://127.0.0.1:8080"},
      {"HTTP://Host/a", "http://host:80"},
      {"http://host:80", "http://host:80"},
      {"https://host/x?y", "https://host:443"},
      {"https://host:8443#f", "https://host:8443"},
      {"http://[::1]:81/x", "http://[::1]:81"},
      {"http://user:pw@host/x", ""},
      {"http://host:0/x", ""},
      {"http://host:70000/x", ""},
      {"http://host:8x/x", ""},
      {"http:///x", ""},
      {"ftp://host/x", ""},
      {"file:///etc/passwd", ""},
      {"C:\\temp\\x.xml", ""},
      {"x.xml", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(S(OriginOf(c.url)), c.origin);
  }
}

TEST(PageAddress, FetchesOnlyFromThePageOrTheNamedServer) {
  const char* page = "http://127.0.0.1:8080/edu/page.htm";
  const char* server = "http://10.0.0.5:80/share";
  EXPECT_TRUE(IsFetchAllowed("http://127.0.0.1:8080/other/x.txt", page, ""));
  EXPECT_TRUE(IsFetchAllowed("http://10.0.0.5/share/x.txt", page, server));
  EXPECT_FALSE(IsFetchAllowed("http://10.0.0.5/share/x.txt", page, ""));
  EXPECT_FALSE(IsFetchAllowed("http://127.0.0.1:8081/x.txt", page, server));
  EXPECT_FALSE(IsFetchAllowed("https://127.0.0.1:8080/x.txt", page, server));
  EXPECT_FALSE(IsFetchAllowed("file:///etc/passwd", page, server));
  // Neither a page nor a server is known, so nothing may be fetched. In the next line all origins
  // are empty, and two empty origins must not count as a match.
  EXPECT_FALSE(IsFetchAllowed("http://127.0.0.1:8080/x", "", ""));
  EXPECT_FALSE(IsFetchAllowed("", "", ""));
}

TEST(PageAddress, PlainFolderNames) {
  for (const char* good : {"lesson1", "胸部CT", "a.b", "a b"}) EXPECT_TRUE(IsPlainFolderName(good)) << good;
  // A name must stay one step below its parent folder, so separators, a colon and a lone dot are
  // refused. Two dots are refused wherever they stand, as in "a..b", while the single dot of "a.b"
  // is accepted.
  for (const char* bad : {"", ".", "..", "a..b", "a\\b", "a/b", "C:", "..\\x", "/abs"})
    EXPECT_FALSE(IsPlainFolderName(bad)) << bad;
  // A GBK character whose second byte is "\" splits a path as "\" does.
  EXPECT_FALSE(IsPlainFolderName("\xD5\x5C"));
}

TEST(PageAddress, ServerDescriptions) {
  struct Case {
    const char* xml;
    int result;
    const char* address;
    const char* user;
    const char* password;
  };
  // Server is looked for directly under the root, in any case, and the first one wins. A missing
  // port becomes 80 and a missing share leaves the address ending in "/". The result -2 means XML
  // without such an element, -1 text that is no XML.
  const Case cases[] = {
      {"<r><Server IPAddr='10.0.0.5' ShareName='edu' WebPort='8080' User='u' Pwd='p'/></r>", 0,
       "http://10.0.0.5:8080/edu", "u", "p"},
      {"<r><Server IPAddr='10.0.0.5' ShareName='edu'/></r>", 0, "http://10.0.0.5:80/edu", "", ""},
      {"<r><a/><server IPAddr='h'/><Server IPAddr='second'/></r>", 0, "http://h:80/", "", ""},
      {"<r><a><Server IPAddr='deep'/></a></r>", -2, "old", "old", "old"},
      {"<Server IPAddr='root'/>", -2, "old", "old", "old"},
      {"not xml", -1, "old", "old", "old"},
      {"", -1, "old", "old", "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    // The old values show that a failed call leaves all three results untouched, while a
    // successful one replaces each of them, with an empty string where the attribute is missing.
    CString address = "old", user = "old", password = "old";
    EXPECT_EQ(ReadServerDescription(c.xml, address, user, password), c.result);
    EXPECT_EQ(S(address), c.address);
    EXPECT_EQ(S(user), c.user);
    EXPECT_EQ(S(password), c.password);
  }
}

}  // namespace
