#include "CodexLibrary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sys/wait.h>

namespace {

// Runs the tool; its standard output, and its exit status in `status`.
std::string RunTool(const std::string& arguments, int& status)
{
    std::string command = std::string(VQZ_TOOL) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char chunk[512];
    size_t n;
    while (pipe && (n = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        output.append(chunk, n);
    int raw = pipe ? pclose(pipe) : -1;
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

TEST(VqzTool, CreatesListsAppendsAndExtractsAFolder)
{
    TempFolder folder;
    std::filesystem::create_directories(folder / "study/series1");
    WriteFile(folder / "study/series1/im1.dcm", std::string(70000, 'a'));
    WriteFile(folder / "study/Info.xml", "<Info/>");
    WriteFile(folder / "extra.txt", "extra");
    int status = -1;
    std::string package = folder / "study.vqz";
    RunTool("create '" + package + "' '" + (folder / "study") + "'", status);
    ASSERT_EQ(0, status);
    RunTool("append '" + package + "' '" + (folder / "extra.txt") + "'", status);
    ASSERT_EQ(0, status);

    std::string listing = RunTool("list '" + package + "'", status);
    EXPECT_EQ(0, status);
    EXPECT_NE(std::string::npos, listing.find("study\\series1\\im1.dcm\n"));
    EXPECT_NE(std::string::npos, listing.find("study\\Info.xml\n"));
    EXPECT_NE(std::string::npos, listing.find("extra.txt\n"));

    RunTool("extract '" + package + "' '" + (folder / "out") + "'", status);
    EXPECT_EQ(0, status);
    EXPECT_EQ(std::string(70000, 'a'), ReadFile(folder / "out/study/series1/im1.dcm"));
    EXPECT_EQ("<Info/>", ReadFile(folder / "out/study/Info.xml"));
    RunTool("extract '" + package + "' '" + (folder / "one") + "' EXTRA.TXT", status);
    EXPECT_EQ(0, status);
    EXPECT_EQ("extra", ReadFile(folder / "one/extra.txt"));
}

TEST(VqzTool, ReportsFailures)
{
    TempFolder folder;
    int status = 0;
    std::string output = RunTool("list '" + (folder / "missing.vqz") + "'", status);
    EXPECT_EQ(1, status);
    EXPECT_NE(std::string::npos, output.find("OpenZip::file.Open("));
    RunTool("unknown x", status);
    EXPECT_EQ(2, status);
}

}  // namespace
