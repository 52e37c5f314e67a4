// Setting character and paragraph formats of a document in tests, as the control's callers do.
#pragma once

#include <richedit/TextDocument.h>

#include <gtest/gtest.h>

#include <cstring>

// Leaves from..to selected afterwards. fill runs last before the call, so it can add values such
// as yHeight or override the mask. ASSERT_TRUE returns only from this helper, so the calling test
// goes on after a failure.
inline void Apply(richedit::TextDocument& d, LONG from, LONG to, DWORD mask, DWORD effects,
                  void (*fill)(CHARFORMAT2&) = nullptr) {
  CHARFORMAT2 cf;
  memset(&cf, 0, sizeof cf);
  cf.cbSize = sizeof cf;
  cf.dwMask = mask;
  cf.dwEffects = effects;
  if (fill) fill(cf);
  d.SetSel(from, to);
  ASSERT_TRUE(d.SetCharFormat(SCF_SELECTION, &cf));
}

// The mask covers line spacing too, so the defaults reset a paragraph's spacing to rule 0.
inline void Align(richedit::TextDocument& d, LONG pos, WORD align, BYTE rule = 0, LONG spacing = 0) {
  PARAFORMAT2 pf;
  memset(&pf, 0, sizeof pf);
  pf.cbSize = sizeof pf;
  pf.dwMask = PFM_ALIGNMENT | PFM_LINESPACING;
  pf.wAlignment = align;
  pf.bLineSpacingRule = rule;
  pf.dyLineSpacing = spacing;
  d.SetSel(pos, pos);
  ASSERT_TRUE(d.SetParaFormat(&pf));
}
