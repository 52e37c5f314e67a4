#include "CodexLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sstream>

CodexLibrary::CodexLibrary(const char* fileName)
{
    std::string path = std::string(CODEX_LIBRARY_DIR) + "/" + fileName;
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        ADD_FAILURE() << "dlopen " << path << ": " << dlerror();
}

CodexLibrary::~CodexLibrary() { Unload(); }

void CodexLibrary::Unload()
{
    if (m_handle)
        dlclose(m_handle);
    m_handle = nullptr;
}

void* CodexLibrary::Symbol(const char* name) const { return m_handle ? dlsym(m_handle, name) : nullptr; }

const CodexLibrary& Codex64()
{
    static CodexLibrary library("libCodex64.so");
    return library;
}

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "codex_test_XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    m_path = made ? made : "";
}

TempFolder::~TempFolder()
{
    std::error_code error;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, error);
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }
