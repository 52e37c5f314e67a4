// CDlgReport's signing: the checks in their order, the signature element of the stage, the
// report rendered to a file, the host's signature id, and the roll-back of the shown signature
// when the host refuses. Every step that refuses or fails is written to the sign log.
#include <editor/DlgReport.h>
#include <editor/ExamDocument.h>
#include <editor/ReportProgram.h>

#include <shell/ShellUtil.h>

#include <base/Clock.h>
#include <base/FileSystem.h>
#include <base/Path.h>

#include <cstdio>
#include <ctime>

namespace {

// Stands in for the server's time when the host supplies no getServerTime. tm_year counts from
// 1900 and tm_mon from 0, hence the additions.
CString LocalTimeText() {
  const time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  CString text;
  text.Format("%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
              t.tm_sec);
  return text;
}

// The OnSave document that shows a signature picture and time in the items bound to them.
void ApplySignValues(CDlgReport& page, const CString& element, const CString& pic, const CString& when) {
  folio::XML_PARSER doc;
  doc.Load_XML("<exam><OnSave/></exam>");
  doc.Go_to_Root();
  doc.Go_to_Child("OnSave", 0);
  // The attribute name is the item's bound name, for example "report_sign.sign_pic".
  doc.Set_Attribute(element + ".sign_pic", pic);
  doc.Set_Attribute(element + ".sign_date_time", when);
  page.SetBTNStatus(1, 0, &doc);
}

}  // namespace

// Returns the length of the text without its time stamp, or 0 when the log cannot be opened. Mode
// "a+" creates the file if needed and keeps earlier entries.
int CDlgReport::WriteSignLog(const CString& strText) {
  CString path;
  path.Format("%s\\QuireSignExe.log", (LPCTSTR)GetReportProgram().strAppPath);
  FILE* f = fopen(base::MapPath(path).c_str(), "a+");
  if (!f) return 0;
  const time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &t);
  fprintf(f, "%s %s\r\n", stamp, (LPCTSTR)strText);
  fflush(f);
  fclose(f);
  return strText.GetLength();
}

// Signs the report for one stage. The checks come first and change nothing; then the signature
// goes into the document and onto the page, the page is rendered to a file, and the host is asked
// for an id. Up to that id the step can still be undone from oldPic, oldTime and appended.
BOOL CDlgReport::DoSign(int nStage) {
  const CReportProgram& program = GetReportProgram();
  // Logs before showing the box, so the entry is on disk while the user has yet to answer.
  auto refuse = [&](const CString& log, const CString& message) {
    WriteSignLog(log);
    MessageBox(message, nullptr, MB_OK);
    return FALSE;
  };
  folio::XML_PARSER& xml = m_xmlExam;
  if (IsModify(FALSE)) return refuse("DoSign:请先保存报告！", "请先保存报告！");
  xml.Go_to_Root();
  if (!xml.Go_to_Child("exam_report", 0))
    return refuse("DoSign:没有报告内容，不能进行签名！", "没有报告内容，不能进行签名");
  xml.Go_to_Root();
  if (!xml.Go_to_Child("exam_master", 0))
    return refuse("DoSign:Go_to_Child.exam_master没有报告内容，不能进行签名！", "没有报告内容，不能进行签名");
  // Both values are read while the parser stands on exam_master. The parser has one current
  // element, so each lookup below starts again from the root.
  const CString lastId = xml.GetAttributeValue("last_report_u_id", CString(), 1);
  const CString lastName = xml.GetAttributeValue("last_report_u_name", CString(), 1);
  const CString serverTime = program.getServerTime ? program.getServerTime() : LocalTimeText();
  xml.Go_to_Root();
  if (!xml.Go_to_Child("user_cert", 0))
    return refuse("DoSign:Go_to_Child.user_cert,没有用户数字证书，无法进行签名",
                  "没有用户数字证书，无法进行签名");
  const CString certId = xml.GetAttributeValue("cert_id", CString(), 1);
  const CString dbUser = xml.GetAttributeValue("db_user", CString(), 1);
  const CString certPic = xml.GetAttributeValue("sign_pic", CString(), 1);
  if (certId.IsEmpty())
    return refuse("DoSign:strCertID.IsEmpty(),用户数字证书错误，无法进行签名",
                  "用户数字证书错误，无法进行签名");
  // Only the last editor may sign: the id stored in exam_master must equal the db_user of the
  // certificate.
  if (lastId != dbUser) {
    CString message;
    message.Format("最后编辑本报告的医师是【%s(%s)】,您不能进行签名！", (LPCTSTR)lastName, (LPCTSTR)lastId);
    return refuse("DoSign:" + message, message);
  }

  // Both tables are indexed by nStage and must keep the same order, which is not the numeric one:
  // stage 1 is "report_sign_second" with "sign_id_second", stage 2 is the first signature.
  static const char* const kElements[] = {"report_sign", "report_sign_second", "report_sign_first"};
  static const char* const kIds[] = {"sign_id", "sign_id_second", "sign_id_first"};
  if (nStage < 0 || nStage > 2) return FALSE;
  const CString element = kElements[nStage];

  CString oldPic, oldTime;
  // Tells the roll-back whether to remove the element or to put its former values back.
  BOOL appended = FALSE;
  xml.Go_to_Root();
  if (xml.Go_to_Child(element, 0)) {
    oldPic = xml.GetAttributeValue("sign_pic", CString(), 0);
    oldTime = xml.GetAttributeValue("sign_date_time", CString(), 0);
  } else {
    xml.Go_to_Root();
    if (!xml.Add_LastChildNode(element)) return FALSE;
    appended = TRUE;
  }
  // Document and page get the signature before Saveas runs, because the rendered file must already
  // show it.
  xml.Set_Attribute("sign_pic", certPic);
  xml.Set_Attribute("sign_date_time", serverTime);
  ApplySignValues(*this, element, certPic, serverTime);

  CString ext = program.strSaveasFileExt;
  if (ext.IsEmpty()) ext = "pdf";
  ext.MakeLower();
  char temp[4096] = {0};
  GetTempPath(sizeof temp, temp);
  CString tempDir = temp;
  // GetTempPath ends its result with a separator, and the formats below add their own.
  tempDir.TrimRight("\\/");
  // One tick serves both names so that they pair up: exam E1 at tick 500 gives "E1_500.pdf" and
  // "E1_500_sign.pdf".
  const int tick = (int)GetTickCount();
  CString reportFile, signedFile;
  reportFile.Format("%s\\%s_%d.%s", (LPCTSTR)tempDir, (LPCTSTR)m_strExamNo, tick, (LPCTSTR)ext);
  signedFile.Format("%s\\%s_%d_sign.%s", (LPCTSTR)tempDir, (LPCTSTR)m_strExamNo, tick, (LPCTSTR)ext);

  CString error;
  BOOL signedOk = FALSE;
  if (!Saveas(reportFile)) {
    CString upper = ext;
    upper.MakeUpper();
    error = "保存报告[" + upper + "]原文失败！";
    // Taken out here already, so the lookup in the common failure block finds nothing and only the
    // shown items are reset.
    if (appended) {
      xml.Go_to_Root();
      if (xml.Go_to_Child(element, 0)) xml.Remove();
    }
  } else {
    // SignMode and local_file must be set before Get_XML below, since that text is what the host
    // receives.
    if (FindOrAddExamElement(xml, "info")) xml.Set_Attribute("SignMode", nStage);
    xml.Go_to_Root();
    if (xml.Go_to_Child(element, 0)) xml.Set_Attribute("local_file", reportFile);
    if (program.showWait) program.showWait("正在保存签名报告...");
    CString hostError;
    // Without a saveSign callback the id is 0, which counts as a refusal with an empty host
    // message.
    const long id = program.saveSign ? program.saveSign(this, xml.Get_XML(), hostError) : 0;
    if (program.showWait) program.showWait(CString());
    if (id != 0) {
      xml.Go_to_Root();
      // Nothing in this method writes signedFile; if it exists after the host's call it replaces
      // the unsigned file in local_file.
      if (FileExists(signedFile) && xml.Go_to_Child(element, 0)) xml.Set_Attribute("local_file", signedFile);
      CString idText;
      idText.Format("%ld", id);
      SetSignId(idText);
      if (GoToExamElement(xml, "exam_report")) xml.Set_Attribute(kIds[nStage], idText);
      signedOk = TRUE;
    } else {
      error = "DoSaveSign Error:" + hostError;
    }
  }
  // Written for success as well, as "DoSign:Ret=1 Msg:" with no message after it.
  CString line;
  line.Format("DoSign:Ret=%d Msg:%s", signedOk ? 1 : 0, (LPCTSTR)error);
  WriteSignLog(line);
  if (!signedOk) {
    xml.Go_to_Root();
    if (xml.Go_to_Child(element, 0)) {
      // A signature element made for this attempt goes again: the next save must not hand the
      // host a record of a signature that failed.
      if (appended) {
        xml.Remove();
      } else {
        xml.Set_Attribute("sign_pic", oldPic);
        xml.Set_Attribute("sign_date_time", oldTime);
      }
    }
    // For an element made in this attempt both old values are empty, so the page items are handed
    // empty text.
    ApplySignValues(*this, element, oldPic, oldTime);
    CString message;
    message.Format("保存签名报告失败:%s", (LPCTSTR)error);
    MessageBox(message, nullptr, MB_OK);
  }
  return signedOk;
}
