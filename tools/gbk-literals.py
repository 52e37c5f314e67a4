#!/usr/bin/env python3
"""Mirrors the source tree into a folder, with every non-ASCII character of a plain narrow
string or character literal written as the octal escapes of its GBK bytes.

GCC turns the UTF-8 literals into GBK with -fexec-charset=GBK; clang has no such option, so
the clang builds (the fuzzers) compile this mirror instead. Prefixed literals (L, u, U, u8)
keep their characters, as GCC leaves them alone too. Only files whose mirrored text changed
are written again, so the mirror's builds stay incremental.

usage: gbk-literals.py SOURCE_TOP MIRROR_DIR
"""
import os
import sys

SOURCE_EXT = ('.c', '.cc', '.cpp', '.cxx', '.h', '.hh', '.hpp', '.inc', '.ipp')
SKIP_DIRS = {'.git', 'build', 'out'}


def escape(text):
    return ''.join(c if ord(c) < 0x80 else ''.join('\\%03o' % b for b in c.encode('gbk'))
                   for c in text)


def convert(src):
    out = []
    i, n = 0, len(src)
    while i < n:
        c = src[i]
        if src.startswith('//', i):
            j = src.find('\n', i)
            j = n if j < 0 else j
            out.append(src[i:j])
            i = j
        elif src.startswith('/*', i):
            j = src.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append(src[i:j])
            i = j
        elif c in '"\'':
            # The prefix, if any, is the identifier run just before the quote.
            k = i
            while k > 0 and (src[k - 1].isalnum() or src[k - 1] == '_'):
                k -= 1
            prefix = src[k:i]
            if c == "'" and prefix[:1].isdigit():
                # A digit separator (1'000), not a character literal.
                out.append(c)
                i += 1
                continue
            if prefix.endswith('R') and c == '"':
                # Raw string: R"delim( ... )delim"
                open_paren = src.find('(', i)
                delim = src[i + 1:open_paren]
                end = src.find(')' + delim + '"', open_paren)
                end = n if end < 0 else end + len(delim) + 2
                body = src[i:end]
                out.append(body if prefix != 'R' else escape(body))
                i = end
                continue
            j = i + 1
            while j < n and src[j] != c and src[j] != '\n':
                j += 2 if src[j] == '\\' else 1
            j = min(j + 1, n)
            body = src[i:j]
            out.append(body if prefix_is_encoding(prefix) else escape(body))
            i = j
        else:
            j = i
            while j < n and src[j] not in '"\'/':
                j += 1
            if j == i:
                j = i + 1
            out.append(src[i:j])
            i = j
    return ''.join(out)


def prefix_is_encoding(prefix):
    # An identifier just before a quote is an encoding prefix only when it is one of these.
    return prefix in ('L', 'u', 'U', 'u8')


def main():
    top, mirror = sys.argv[1], sys.argv[2]
    kept = set()
    for root, dirs, files in os.walk(top):
        dirs[:] = [d for d in dirs if not (root == top and d in SKIP_DIRS) and d != '.git']
        rel = os.path.relpath(root, top)
        dest_dir = os.path.normpath(os.path.join(mirror, rel))
        os.makedirs(dest_dir, exist_ok=True)
        for name in files:
            src_path = os.path.join(root, name)
            dest_path = os.path.join(dest_dir, name)
            kept.add(os.path.normpath(dest_path))
            with open(src_path, 'rb') as f:
                data = f.read()
            if name.endswith(SOURCE_EXT):
                data = convert(data.decode('utf-8')).encode('utf-8')
            try:
                with open(dest_path, 'rb') as f:
                    if f.read() == data:
                        continue
            except OSError:
                pass
            with open(dest_path, 'wb') as f:
                f.write(data)
            os.chmod(dest_path, os.stat(src_path).st_mode & 0o777)
    # Files gone from the tree go from the mirror too (a stale source would still be globbed).
    for root, dirs, files in os.walk(mirror):
        for name in files:
            path = os.path.normpath(os.path.join(root, name))
            if path not in kept:
                os.remove(path)


if __name__ == '__main__':
    main()
