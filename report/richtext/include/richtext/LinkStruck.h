// LinkStruck: one choice link of a rich text item, held by value in the item's link list.
#pragma once

#include <base/CString.h>
#include <richedit/RichEditTypes.h>

class CLinkComboBox;

struct LinkStruck {
  int m_nID = 0;                                     // unique within the item; low 16 bits used
  CString m_strText;                                 // current text of the link
  int m_nType = 0;                                   // 0 single choice, 1 multiple choice, 2 table
  int m_nCol = 0;                                    // columns of the table kind
  CLinkComboBox* m_pComboBox = nullptr;              // drop-down box, owned by the item
  int m_nStart = 0;                                  // first position of the text (item positions)
  int m_nEnd = 0;                                    // position after the text
  CHARFORMAT2 m_cf{};                                // format last applied to the text
  CString m_strName, m_strMin, m_strMax, m_strUnit;  // measurement parsed by CheckRange

  // Measurement check of a text "name:value(min~max)unit" (full-width colon and parentheses
  // accepted). Fills the four measurement texts and returns 0 in range or no measurement,
  // -99 no value, -1 below the minimum, 1 above the maximum.
  int CheckRange(const CString& strText);
};
