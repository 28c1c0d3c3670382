/*
 * Builds and runs the panel's main window from a dialog template, plus a small picture window
 * class that paints either a bitmap or a painter callback. Create reads the layout, makes fonts,
 * menus and the frame, and WM_CREATE (OnCreate) then builds the controls, loads pictures and
 * settings and renders the first action. Every edit goes through editor_, which holds the view
 * state, and Render copies that view into the controls; set-level commands change store_ and then
 * refill the target-app box. Keys reach the editor through the keystroke box's subclass and
 * through a low-level hook that lives only while that box has the focus. Device reports from the
 * engine arrive as a registered message and are taken only while this program is in front.
 */
#include "Unit1.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Unit2.h"
#include "Unit3.h"
#include "device_map.h"
#include "message_filter.h"
#include "protocol.h"
#include "resource.h"
#include "peer_trust.h"
#include "settings_report.h"
#include "suite_window.h"
#include "template_layout.h"
#include "win32_keyboard_layout.h"
#include "win32_log.h"

namespace ringdeck::panel::win32 {
namespace {

using ringdeck::win32::logLastError;

// The low-level hook procedure has no context argument: this is the one window it serves.
TShuttleControlForm* g_hookForm = nullptr;

// Highlight bitmaps are loaded from IDB_HIGHLIGHT0 on; an overlay index outside 0..14 draws no
// highlight.
constexpr int kHighlightCount = 15;
// The modifier buttons have consecutive IDs: button b is kModifierButtonFirst + b, with b one of
// kControlButton, kAltButton, kWinButton or kShiftButton.
constexpr int kModifierButtonFirst = IDC_MODIFIERBUTTON1;

// The buffer has one extra byte for the NUL that GetWindowTextA writes, then is cut back to the
// length; a 4-character caption takes a 5-byte buffer and comes back as 4 characters, and a length
// of 0 gives an empty string.
std::string windowText(HWND window) {
  const int n = GetWindowTextLengthA(window);
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  GetWindowTextA(window, text.data(), n + 1);
  text.resize(static_cast<std::size_t>(std::max(0, n)));
  return text;
}

// Skips the call when the text already matches, so an edit box gets no EN_CHANGE and no repaint
// for an unchanged value.
void setWindowTextIfChanged(HWND window, const std::string& text) {
  if (windowText(window) != text) SetWindowTextA(window, text.c_str());
}

// Showing, hiding, enabling and disabling each cost Wine a round trip to its server even when
// nothing changes; a control picked on the device re-renders the whole editor.
void showIfChanged(HWND window, bool shown) {
  // The control's own style, not IsWindowVisible: before the window is shown every control
  // counts as invisible.
  const bool visible = (GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE) != 0;
  // SW_SHOWNA shows the control without activating it, so showing a control never moves the focus.
  if (visible != shown) ShowWindow(window, shown ? SW_SHOWNA : SW_HIDE);
}

// IsWindowEnabled returns a BOOL; it is turned into a bool before the comparison so any nonzero
// value counts as enabled.
void enableIfChanged(HWND window, bool enabled) {
  if ((IsWindowEnabled(window) != FALSE) != enabled) EnableWindow(window, enabled ? TRUE : FALSE);
}

// Looks the item up by command ID; a text longer than 255 characters is cut, and an ID not in the
// menu leaves the zeroed buffer, giving an empty string.
std::string menuText(HMENU menu, UINT id) {
  char text[256] = {};
  GetMenuStringA(menu, id, text, sizeof text, MF_BYCOMMAND);
  return text;
}

// The folder of this program, without the trailing separator.
std::string programFolder() {
  // One byte more than GetModuleFileNameA may fill, so the path is always NUL-terminated.
  char path[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // A result of MAX_PATH means the path may have been cut, and 0 means failure: both give an empty
  // string rather than a partial path.
  std::string folder(path, n < MAX_PATH ? n : 0);
  const std::size_t slash = folder.find_last_of('\\');
  // For a path such as C:\Apps\panel.exe this returns C:\Apps; a path without a backslash gives an
  // empty string.
  return slash == std::string::npos ? std::string() : folder.substr(0, slash);
}

// A file dialog filter is written with "|" in the layout; the dialog wants NUL separators.
std::string dialogFilter(std::string text) {
  // The final NUL added here and the one std::string keeps after its data give the double NUL that
  // ends the list: "Text|*.txt" becomes "Text\0*.txt\0\0".
  std::replace(text.begin(), text.end(), '|', '\0');
  return text + '\0';
}

// Per-window state of the picture class, stored in GWLP_USERDATA; the bitmap and the context are
// used but never freed here, so their owner must keep them alive as long as the window.
struct PictureData {
  HBITMAP bitmap = nullptr;
  PicturePainter painter = nullptr;
  void* context = nullptr;
};

// The picture class's window procedure: it owns the PictureData, paints it and turns a left click
// into a notification for the parent.
LRESULT CALLBACK pictureProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Read before the switch; it is null for messages that come before WM_NCCREATE, and each use
  // below checks for that.
  auto* data = reinterpret_cast<PictureData*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE:
      // Allocated here and deleted at WM_NCDESTROY, so the data lives exactly as long as the
      // window; the break lets DefWindowProcA return TRUE so creation goes on.
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new PictureData));
      break;
    case WM_NCDESTROY:
      // Cleared after the delete so a later lookup by SetPictureBitmap or SetPicturePainter finds
      // null and does nothing.
      delete data;
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
      break;
    case WM_ERASEBKGND: return 1;  // the picture covers all of it
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT client;
      GetClientRect(hwnd, &client);
      // A painter wins over a bitmap; with neither, the area is filled with the button face colour
      // so it is never left unpainted.
      if (data && data->painter) data->painter(hwnd, dc, data->context);
      else if (data && data->bitmap) DrawBitmap(dc, data->bitmap, client);
      else FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
      EndPaint(hwnd, &ps);
      return 0;
    }
    // A click becomes WM_COMMAND with STN_CLICKED and the control's own ID, so the parent handles
    // the device picture and the logo in OnCommand like any other control.
    case WM_LBUTTONDOWN:
      SendMessageA(GetParent(hwnd), WM_COMMAND,
                   MAKEWPARAM(GetDlgCtrlID(hwnd), STN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
      return 0;
    default: break;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

// Windows of kPictureClass can only be created once this has succeeded; no background brush is set
// because WM_ERASEBKGND is handled, and the hand cursor marks the picture as clickable.
bool RegisterPictureClass(HINSTANCE instance) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = pictureProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_HAND);
  wc.lpszClassName = kPictureClass;
  if (!RegisterClassA(&wc)) {
    logLastError("RegisterClassA");
    return false;
  }
  return true;
}

// Does nothing on a window without PictureData; FALSE for erasing since the background erase is
// suppressed anyway.
void SetPictureBitmap(HWND picture, HBITMAP bitmap) {
  if (auto* data = reinterpret_cast<PictureData*>(GetWindowLongPtrA(picture, GWLP_USERDATA))) {
    data->bitmap = bitmap;
    InvalidateRect(picture, nullptr, FALSE);
  }
}

// The context is handed back to the painter on every WM_PAINT, so it must stay valid until the
// painter is replaced or the window is gone.
void SetPicturePainter(HWND picture, PicturePainter painter, void* context) {
  if (auto* data = reinterpret_cast<PictureData*>(GetWindowLongPtrA(picture, GWLP_USERDATA))) {
    data->painter = painter;
    data->context = context;
    InvalidateRect(picture, nullptr, FALSE);
  }
}

// Draws the whole bitmap into rect: at its own size it is copied with BitBlt, otherwise it is
// stretched, so a 200x100 bitmap in a 300x150 rectangle is scaled by half again; a null or invalid
// bitmap draws nothing.
void DrawBitmap(HDC dc, HBITMAP bitmap, const RECT& rect) {
  BITMAP info{};
  if (!bitmap || !GetObjectA(bitmap, sizeof info, &info)) return;
  // A memory DC holds the bitmap as the copy source; the previous object is selected back before
  // DeleteDC so the bitmap is not left selected in a DC that is gone.
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, bitmap);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (width == info.bmWidth && height == info.bmHeight) {
    BitBlt(dc, rect.left, rect.top, width, height, source, 0, 0, SRCCOPY);
  } else {
    // HALFTONE gives smooth scaling, and Win32 requires the brush origin to be set after choosing
    // that mode, hence SetBrushOrgEx.
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchBlt(dc, rect.left, rect.top, width, height, source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
  }
  SelectObject(source, old);
  DeleteDC(source);
}

// --- WindowCaptions ---------------------------------------------------------------------------

std::string WindowCaptions::caption(EditorCaption which) const {
  // Captions are read from the window's own controls and from the response popup, so each text
  // comes from the loaded template and menu resources.
  auto label = [this](int id) { return windowText(GetDlgItem(window, id)); };
  // The response popup items have consecutive IDs from IDM_RESPONSE_DONOTHING, position 0 to 5 in
  // the order used below.
  auto response = [this](int position) { return menuText(responsePopup, IDM_RESPONSE_DONOTHING + position); };
  switch (which) {
    case EditorCaption::NumPad: return label(IDC_SNUMPAD);
    case EditorCaption::FunctionKey: return label(IDC_SFUNCTIONKEY);
    case EditorCaption::None: return label(IDC_SNONE);
    case EditorCaption::GlobalSettings: return label(IDC_SGLOBALSETTINGS);
    case EditorCaption::ControlButton: return label(kModifierButtonFirst + kControlButton);
    case EditorCaption::AltButton: return label(kModifierButtonFirst + kAltButton);
    case EditorCaption::WinButton: return label(kModifierButtonFirst + kWinButton);
    case EditorCaption::ShiftButton: return label(kModifierButtonFirst + kShiftButton);
    case EditorCaption::DoNothing: return response(0);
    case EditorCaption::SameAsLower: return response(1);
    case EditorCaption::TypeKeystroke: return response(2);
    case EditorCaption::PressModifierKeys: return response(3);
    case EditorCaption::WheelUp: return response(4);
    case EditorCaption::WheelDown: return response(5);
    case EditorCaption::OpenItem: return label(IDC_SOPENITEM);
    case EditorCaption::WheelLeft: return label(IDC_SWHEELLEFT);
    case EditorCaption::WheelRight: return label(IDC_SWHEELRIGHT);
    case EditorCaption::OtherResponse: return label(IDC_SOTHERRESPONSE);
  }
  // Reached only for a value outside the enumerators listed, which gives an empty caption.
  return {};
}

// The manual key menu items follow ManualKeyTable's order: a code found at index 3 takes its text
// from IDM_MANUALKEY0 + 3; a code not in the table gives an empty string, and for a repeated code
// the first entry wins.
std::string WindowCaptions::keyMenuCaption(std::uint8_t keyCode) const {
  const auto at = std::find(ManualKeyTable.begin(), ManualKeyTable.end(), keyCode);
  if (at == ManualKeyTable.end()) return {};
  return menuText(manualKeySelection, IDM_MANUALKEY0 + static_cast<UINT>(at - ManualKeyTable.begin()));
}

// --- TShuttleControlForm ----------------------------------------------------------------------

TShuttleControlForm::TShuttleControlForm(HINSTANCE instance) : instance_(instance) {}

// The hook is removed first so KeyboardHookProc can no longer reach this object, and g_hookForm is
// cleared only if it points here; the window is destroyed before its fonts and bitmaps are
// deleted, and the main menu, attached to the window, goes with it.
TShuttleControlForm::~TShuttleControlForm() {
  if (keyboardHook_) UnhookWindowsHookEx(keyboardHook_);
  if (g_hookForm == this) g_hookForm = nullptr;
  if (hwnd_) DestroyWindow(hwnd_);
  for (HMENU menu : {responseMenu_, manualKeyMenu_, targetAppMenu_})
    if (menu) DestroyMenu(menu);
  for (HBITMAP bitmap : highlights_)
    if (bitmap) DeleteObject(bitmap);
  for (HBITMAP bitmap : {device_, logo_})
    if (bitmap) DeleteObject(bitmap);
  for (HFONT font : {font_, boldFont_})
    if (font) DeleteObject(font);
}

// Each step returns false at its first failure; whatever was made before that is freed by the
// destructor. Passing this as the creation parameter lets WindowProc bind the object at
// WM_NCCREATE, and OnCreate runs inside CreateWindowExA, so a failed OnCreate makes the window
// creation fail here too.
bool TShuttleControlForm::Create(TForm2* about, TForm3* createDialog) {
  about_ = about;
  createDialog_ = createDialog;
  dpi_ = ScreenDpi();
  TemplateLayout layout;
  if (!ReadTemplateLayout(instance_, IDD_SHUTTLECONTROLFORM, dpi_, layout)) return false;

  font_ = CreateLayoutFont(layout, dpi_, false);
  boldFont_ = CreateLayoutFont(layout, dpi_, true);
  if (!RegisterFormClass(instance_, kWindowClass, WindowProc, LoadIconA(instance_, MAKEINTRESOURCEA(IDI_PANEL))))
    return false;
  mainMenu_ = LoadMenuA(instance_, MAKEINTRESOURCEA(IDR_MAINMENU));
  responseMenu_ = LoadMenuA(instance_, MAKEINTRESOURCEA(IDR_RESPONSEPOPUP));
  manualKeyMenu_ = LoadMenuA(instance_, MAKEINTRESOURCEA(IDR_MANUALKEYSELECTION));
  targetAppMenu_ = LoadMenuA(instance_, MAKEINTRESOURCEA(IDR_TARGETAPPPOPUP));
  if (!mainMenu_ || !responseMenu_ || !manualKeyMenu_ || !targetAppMenu_) {
    logLastError("LoadMenuA");
    return false;
  }

  // Fixed single border, system menu and minimise box only; centred on the desktop.
  const DWORD style = (layout.style | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN) & ~(WS_VISIBLE | WS_THICKFRAME | WS_MAXIMIZEBOX);
  const DWORD exStyle = WS_EX_CONTROLPARENT;
  RECT frame{0, 0, layout.clientWidth, layout.clientHeight};
  // TRUE for the menu argument because the window is created with the main menu bar.
  AdjustWindowRectEx(&frame, style, TRUE, exStyle);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  const POINT at = CentredOnDesktop(width, height);
  hwnd_ = CreateWindowExA(exStyle, kWindowClass, layout.caption.c_str(), style, at.x, at.y, width,
                          height, nullptr, mainMenu_, instance_, this);
  if (!hwnd_) {
    logLastError("CreateWindowExA");
    return false;
  }
  // The menu bar may take another height than AdjustWindowRectEx assumed (it wraps, or the
  // theme differs): make the client area exactly the layout's.
  RECT client;
  GetClientRect(hwnd_, &client);
  if (client.right != layout.clientWidth || client.bottom != layout.clientHeight) {
    // The size is corrected by the difference: with a 400x300 layout and a client area that came
    // out 400x281, the window grows by 19 pixels in height.
    SetWindowPos(hwnd_, nullptr, 0, 0, width + layout.clientWidth - client.right,
                 height + layout.clientHeight - client.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return true;
}

// Focus goes to the user action list after the first paint, so the keyboard starts on the action
// choice.
void TShuttleControlForm::Show(int showCommand) {
  ShowWindow(hwnd_, showCommand);
  UpdateWindow(hwnd_);
  SetFocus(Item(IDC_USERACTIONBOX));
}

// Gives Tab and arrow navigation between the controls; true means the message was consumed and the
// loop must not translate or dispatch it, and with no window it is always false.
bool TShuttleControlForm::PreTranslate(MSG& msg) {
  return hwnd_ && IsDialogMessageA(hwnd_, &msg);
}

std::string TShuttleControlForm::LabelText(int id) const { return windowText(Item(id)); }

// Messages before WM_NCCREATE find no object and go to DefWindowProcA; hwnd_ is set at WM_NCCREATE
// so handlers that run during creation, OnCreate included, can use it.
LRESULT CALLBACK TShuttleControlForm::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<TShuttleControlForm*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    form->hwnd_ = hwnd;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<TShuttleControlForm*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (!form) return DefWindowProcA(hwnd, message, wParam, lParam);
  return form->HandleMessage(message, wParam, lParam);
}

// The report message is checked first and only while the report stream is taken; a registered ID
// of 0 means registration failed, and the check keeps 0 from ever matching. channelHandler_, when
// set, gets the next chance and a true result consumes the message.
LRESULT TShuttleControlForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // The registered ID is known only at run time, so it cannot be a case label below.
  if (streamTaken_ && message == reportNotify_ && reportNotify_ != 0) return ReportWindowProc(wParam, lParam);
  if (channelHandler_ && channelHandler_(message, hwnd_)) return 0;
  switch (message) {
    case WM_ACTIVATEAPP:
      if (wParam) OnAppActivate();
      else OnAppDeactivate();
      return 0;
    // Returning -1 from WM_CREATE makes CreateWindowExA fail and return null.
    case WM_CREATE: return OnCreate() ? 0 : -1;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      return 0;
    case WM_NOTIFY: return OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_PAINT: {
      // The panels' frames: drawn here, under the controls, so that no frame ever paints over one.
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      for (TemplateFrame& frame : frames_) DrawEdge(dc, &frame.rect, EDGE_ETCHED, BF_RECT);
      EndPaint(hwnd_, &ps);
      return 0;
    }
    case WM_CLOSE:
      // ControlFormOnCloseQuery may ask the user; when it says no, the window stays open.
      if (ControlFormOnCloseQuery()) DestroyWindow(hwnd_);
      return 0;
    case WM_DESTROY:
      // WM_DESTROY is where the report stream goes back, the hook goes and the quit message is
      // posted.
      ControlFormOnClose();
      return 0;
    case WM_NCDESTROY:
      // After this WindowProc finds no object and the destructor sees no window to destroy.
      SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
      hwnd_ = nullptr;
      return 0;
    default: break;
  }
  return DefWindowProcA(hwnd_, message, wParam, lParam);
}

// The controls must exist before any of the later steps, which all look controls up with Item;
// settings are loaded and the first render done only at the end, once every control and subclass
// is in place.
bool TShuttleControlForm::OnCreate() {
  if (!CreateTemplateControls(instance_, IDD_SHUTTLECONTROLFORM, hwnd_, dpi_, font_, &frames_)) return false;
  captions_.window = hwnd_;
  captions_.responsePopup = responseMenu_;
  captions_.manualKeySelection = manualKeyMenu_;

  // Set here, before the keystroke box can get the focus and install the hook, so the hook always
  // finds the form.
  g_hookForm = this;

  // Each slot starts with the current keyboard layout; the table is passed to the text export.
  layoutChars_.fill(Win32KeyboardLayout());

  SetBoldFonts();
  LoadPictures();
  AddHints();

  HWND userActions = Item(IDC_USERACTIONBOX);
  // Added in index order, so a list index is the user action position used by Render and
  // UserActionBoxChange.
  for (std::size_t p = 0; p < kUserActionCount; ++p)
    SendMessageA(userActions, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(UserActionCaption(p).c_str()));
  // The drop-down shows at least 19 entries before it needs a scroll bar.
  SendMessageA(userActions, CB_SETMINVISIBLE, 19, 0);
  HWND frequencies = Item(IDC_FREQUENCYBOX);
  for (int p = 0; p < kFrequencyItemCount; ++p) {
    char item[64] = {};
    // Frequency strings have consecutive IDs and are added in order, so the list index is the
    // frequency stored in the view; a string that fails to load still adds an empty item and keeps
    // the indices aligned.
    LoadStringA(instance_, IDS_FREQUENCY0 + p, item, sizeof item);
    SendMessageA(frequencies, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  }
  SendMessageA(frequencies, CB_SETMINVISIBLE, kFrequencyItemCount, 0);
  // One character less than the fixed comment field leaves room for its NUL: a 64-byte field takes
  // at most 63 characters.
  SendMessageA(Item(IDC_COMMENTBOX), EM_LIMITTEXT, sizeof(ActionSlot::comment) - 1, 0);
  SendMessageA(Item(IDC_WHEELBOX), EM_LIMITTEXT, 6, 0);
  // The arrows' own position is never used (OnNotify refuses each change), so the range only sets
  // which arrow reports an increase.
  SendMessageA(Item(IDC_WHEELUD), UDM_SETRANGE32, 0, 1000);

  HWND renameBox = Item(IDC_TARGETAPPEDITBOX);
  SendMessageA(renameBox, EM_LIMITTEXT, sizeof(SettingsRecord::name) - 1, 0);
  // The object pointer goes in before the procedure is swapped, because TargetAppEditBoxProc reads
  // it from the first message on; the old procedure is kept for CallWindowProcA.
  SetWindowLongPtrA(renameBox, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  targetAppEditBoxDefault_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(renameBox, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TargetAppEditBoxProc)));
  // The create dialog gets its captions from this window and calls back NewPreferences when the
  // user confirms a new set.
  if (createDialog_) {
    createDialog_->copyFromText = LabelText(IDC_SCOPYFROM);
    createDialog_->executableFilter = LabelText(IDC_SEXECUTABLEFILTER);
    createDialog_->onChosen = [this] { NewPreferences(); };
  }
  // The engine's reports must reach this window even when it runs elevated and the engine not.
  reportNotify_ = RegisterWindowMessageA(kMsgReportNotify);
  if (reportNotify_) ringdeck::win32::AllowLowerPeersWhenElevated(hwnd_, {reportNotify_});

  HWND keystrokeBox = Item(IDC_KEYSTROKEBOX);
  // Same order as for the rename box: pointer first, then the procedure, keeping the default for
  // every message not handled.
  SetWindowLongPtrA(keystrokeBox, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  keystrokeBoxDefault_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(keystrokeBox, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(KeystrokeBoxProc)));

  // The path must be set before LoadSettingsAtStart reads it.
  store_.settingsPath = ringdeck::win32::settingsPathForThisProgram();
  // Asked before a save would replace a file that could not be read; No is the default button, and
  // a No makes the store report the save as declined.
  store_.confirmReplacingUnreadFile = [this] {
    return MessageBoxA(nullptr, LabelText(IDC_SREPLACEUNREADSETTINGS).c_str(), LabelText(IDC_SCONFIRMREQUEST).c_str(),
                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2 | MB_TASKMODAL) == IDYES;
  };
  // After loading, the editor shows action 0 of the current set and Render puts it on screen.
  LoadSettingsAtStart();
  editor_.ShowUserAction(0);
  Render();
  return true;
}

// Redraw is FALSE because the window is not yet shown when OnCreate calls this.
void TShuttleControlForm::SetBoldFonts() {
  for (int id : {IDC_TARGETAPPLABEL, IDC_USERACTIONLABEL, IDC_RESPONSELABEL, IDC_KEYSTROKELABEL,
                 IDC_MODIFIERLABEL, IDC_FREQUENCYLABEL, IDC_WHEELLABEL, IDC_COMMENTLABEL,
                 IDC_OKBUTTON, IDC_UNDOBUTTON, IDC_SPEEDBUTTON1})
    SendMessageA(Item(id), WM_SETFONT, reinterpret_cast<WPARAM>(boldFont_), FALSE);
}

// The device, logo and highlight bitmaps are kept for painting and deleted in the destructor; the
// mask is read once and only its pixel bytes are kept.
void TShuttleControlForm::LoadPictures() {
  auto load = [this](int id, UINT flags) {
    HBITMAP bitmap = static_cast<HBITMAP>(LoadImageA(instance_, MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, flags));
    if (!bitmap) logLastError("LoadImageA");
    return bitmap;
  };
  device_ = load(IDB_SHUTTLEIMAGE, 0);
  logo_ = load(IDB_ORVANELLOGO, 0);
  // Highlight i is drawn at kDeviceControls[i].highlight by PaintPicture.
  for (int i = 0; i < kHighlightCount; ++i) highlights_[static_cast<std::size_t>(i)] = load(IDB_HIGHLIGHT0 + i, 0);

  // The mask is read pixel by pixel: kept as the 8-bit values, top row first.
  mask_ = load(IDB_SHUTTLEIMAGEMASK, LR_CREATEDIBSECTION);
  DIBSECTION dib{};
  // Only an 8-bit mask of exactly the picture's size is accepted; otherwise maskPixels_ stays
  // empty and a click on the picture keeps the current action.
  if (mask_ && GetObjectA(mask_, sizeof dib, &dib) == sizeof dib && dib.dsBm.bmBitsPixel == 8 &&
      dib.dsBm.bmWidth == kDevicePictureWidth && dib.dsBm.bmHeight == kDevicePictureHeight) {
    maskPixels_.resize(static_cast<std::size_t>(kDevicePictureWidth) * kDevicePictureHeight);
    const auto* bits = static_cast<const BYTE*>(dib.dsBm.bmBits);
    // A positive biHeight means the rows are stored bottom-up: with a height of 200, row 0 of the
    // copy is read from stored row 199.
    const bool bottomUp = dib.dsBmih.biHeight > 0;
    for (int y = 0; y < kDevicePictureHeight; ++y) {
      // Rows are stepped by bmWidthBytes, not by the width, because each DIB row is padded to 4
      // bytes: a width of 301 has a stride of 304.
      const BYTE* row = bits + static_cast<std::ptrdiff_t>(bottomUp ? kDevicePictureHeight - 1 - y : y) * dib.dsBm.bmWidthBytes;
      std::copy(row, row + kDevicePictureWidth, maskPixels_.begin() + static_cast<std::ptrdiff_t>(y) * kDevicePictureWidth);
    }
  } else {
    logLastError("GetObjectA(mask)");
  }
  // The bitmap is no longer needed once its bytes are copied.
  if (mask_) DeleteObject(mask_);
  mask_ = nullptr;

  // The device picture is painted by PaintPicture so the highlight can be drawn over it; the logo
  // is a plain bitmap.
  SetPicturePainter(Item(IDC_SHUTTLEIMAGE), PaintPicture, this);
  SetPictureBitmap(Item(IDC_ORVANELLOGO), logo_);
}

// Painter for the device picture: the device bitmap scaled to the client area, then the highlight
// of the view's overlay, if any.
void TShuttleControlForm::PaintPicture(HWND picture, HDC dc, void* context) {
  auto* form = static_cast<TShuttleControlForm*>(context);
  RECT client;
  GetClientRect(picture, &client);
  // Drawn off screen and copied in one go, so a new highlight never flickers.
  HDC buffer = CreateCompatibleDC(dc);
  HBITMAP surface = CreateCompatibleBitmap(dc, client.right, client.bottom);
  HGDIOBJ old = SelectObject(buffer, surface);
  DrawBitmap(buffer, form->device_, client);
  // The overlay index comes from the editor's view; a negative one draws the device alone.
  const int h = form->editor_.view.shownOverlay;
  if (h >= 0 && h < kHighlightCount) {
    const PictureRect& r = kDeviceControls[static_cast<std::size_t>(h)].highlight;
    // Highlight rectangles are in unscaled picture coordinates; each edge is scaled on its own,
    // the right and bottom edges computed before scaling.
    const RECT at{Scale(r.left, form->dpi_), Scale(r.top, form->dpi_), Scale(r.left + r.width, form->dpi_),
                  Scale(r.top + r.height, form->dpi_)};
    DrawBitmap(buffer, form->highlights_[static_cast<std::size_t>(h)], at);
  }
  BitBlt(dc, 0, 0, client.right, client.bottom, buffer, 0, 0, SRCCOPY);
  SelectObject(buffer, old);
  DeleteObject(surface);
  DeleteDC(buffer);
}

// Each tool is identified by its control's handle and TTF_SUBCLASS lets the tooltip watch that
// control's mouse messages itself; the hint text has ID IDS_HINT_BASE plus the control ID, and a
// control without such a string gets no hint.
void TShuttleControlForm::AddHints() {
  tooltip_ = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_,
                             nullptr, instance_, nullptr);
  if (!tooltip_) return;
  // A maximum width makes the tooltip wrap long hints over several lines.
  SendMessageA(tooltip_, TTM_SETMAXTIPWIDTH, 0, Scale(300, dpi_));
  for (int id : {IDC_SPEEDBUTTON2, IDC_SHUTTLEIMAGE, IDC_SPEEDBUTTON3, IDC_ISTANTRELEASECHECKBOX,
                 IDC_OKBUTTON, IDC_UNDOBUTTON, IDC_SPEEDBUTTON1}) {
    char hint[256] = {};
    if (!LoadStringA(instance_, IDS_HINT_BASE + id, hint, sizeof hint)) continue;
    TOOLINFOA tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(Item(id));
    tool.lpszText = hint;
    SendMessageA(tooltip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

// On a failed load the window still opens, on an empty global set, and the message says where the
// file was and why it was not read.
void TShuttleControlForm::LoadSettingsAtStart() {
  const std::string global = LabelText(IDC_SGLOBALSETTINGS);
  if (!store_.LoadSettingsFile(store_.settingsPath, global)) {
    // The window needs at least the global set: it opens on an empty one and says so. The
    // file keeps its sets: a save asks before it replaces them.
    store_.UseEmptyGlobalSet(global);
    std::string notRead = LabelText(IDC_SSETTINGSNOTREAD);
    // Only the first %s is replaced; a text without one shows no path.
    if (const std::size_t at = notRead.find("%s"); at != std::string::npos) notRead.replace(at, 2, store_.settingsPath);
    std::string why;
    switch (store_.lastLoadProblem()) {
      case LoadProblem::TooManySets:
        why = LabelText(IDC_STOOMANYSETS);
        // The first %u becomes the limit on sets.
        if (const std::size_t at = why.find("%u"); at != std::string::npos) why.replace(at, 2, std::to_string(kMaxSettingsSets));
        break;
      case LoadProblem::Busy: why = LabelText(IDC_SSETTINGSBUSY); break;
      case LoadProblem::CutWithoutCopy: why = LabelText(IDC_SSETTINGSCUTELSEWHERE); break;
      default: break;
    }
    const std::string text = LabelText(IDC_SCANNOTOPENSETTINGS) + "\n\n" + notRead + (why.empty() ? "" : "\n\n" + why);
    // A flags value of 0 is a plain OK box; with no owner it can appear while the window is still
    // being created.
    MessageBoxA(nullptr, text.c_str(), LabelText(IDC_SINTERNALERROR).c_str(), 0);
  }
  // Filled in both cases; entry n of the box is set n, which TargetAppOnClick and Render rely on.
  FillTargetAppBox();
}

void TShuttleControlForm::FillTargetAppBox() {
  HWND box = Item(IDC_TARGETAPPBOX);
  const std::vector<std::string> entries = store_.TargetAppBoxEntries();
  // Thousands of sets: room made once and no drawing until the list is whole.
  SendMessageA(box, WM_SETREDRAW, FALSE, 0);
  SendMessageA(box, CB_RESETCONTENT, 0, 0);
  std::size_t bytes = 0;
  for (const std::string& entry : entries) bytes += entry.size() + 1;
  // Room for all entries at once: the byte count includes one NUL per entry, so "Global" and "App"
  // need 11 bytes.
  SendMessageA(box, CB_INITSTORAGE, entries.size(), static_cast<LPARAM>(bytes));
  for (const std::string& entry : entries)
    SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
  // Drawing is switched back on and the box invalidated so the finished list is painted once.
  SendMessageA(box, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(box, nullptr, TRUE);
}

// Copies the whole view into the controls; rendering_ stays true throughout so the EN_CHANGE sent
// by its own text changes is not written back into the view. Every change to the editor is
// followed by this or by RenderKeystrokeBox.
void TShuttleControlForm::Render() {
  rendering_ = true;
  const EditorView& v = editor_.view;
  auto show = [this](int id, bool shown) { showIfChanged(Item(id), shown); };
  auto enable = [this](int id, bool enabled) { enableIfChanged(Item(id), enabled); };

  // The set index is the box index; an index past the list clears the selection.
  SendMessageA(Item(IDC_TARGETAPPBOX), CB_SETCURSEL, static_cast<WPARAM>(v.targetAppSet), 0);
  InvalidateRect(Item(IDC_TARGETAPPBOX), nullptr, TRUE);  // Wine left it unpainted otherwise
  SendMessageA(Item(IDC_USERACTIONBOX), CB_SETCURSEL, static_cast<WPARAM>(v.userAction), 0);
  setWindowTextIfChanged(Item(IDC_RESPONSEBUTTON), v.responseCaption);

  for (int id : {IDC_KEYSTROKELABEL, IDC_KEYSTROKEBOX, IDC_SPEEDBUTTON3}) show(id, v.keystrokeShown);
  show(IDC_MODIFIERLABEL, v.modifiersShown);
  for (int b = 0; b < kModifierButtonCount; ++b) {
    show(kModifierButtonFirst + b, v.modifiersShown);
    // Each button's check is set from the view on every render, so the buttons always match
    // modifierDown.
    SendMessageA(Item(kModifierButtonFirst + b), BM_SETCHECK, v.modifierDown[static_cast<std::size_t>(b)] ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  show(IDC_FREQUENCYLABEL, v.frequencyShown);
  show(IDC_FREQUENCYBOX, v.frequencyShown);
  enable(IDC_FREQUENCYLABEL, v.frequencyEnabled);
  enable(IDC_FREQUENCYBOX, v.frequencyEnabled);
  SendMessageA(Item(IDC_FREQUENCYBOX), CB_SETCURSEL, static_cast<WPARAM>(v.frequency), 0);
  show(IDC_ISTANTRELEASECHECKBOX, v.syncReleaseShown);
  enable(IDC_ISTANTRELEASECHECKBOX, v.syncReleaseEnabled);
  SendMessageA(Item(IDC_ISTANTRELEASECHECKBOX), BM_SETCHECK, v.syncRelease ? BST_CHECKED : BST_UNCHECKED, 0);
  for (int id : {IDC_WHEELLABEL, IDC_WHEELBOX, IDC_WHEELUD}) show(id, v.wheelShown);
  setWindowTextIfChanged(Item(IDC_WHEELBOX), v.wheelText);
  setWindowTextIfChanged(Item(IDC_COMMENTBOX), v.comment);
  enable(IDC_COMMENTBOX, v.commentEnabled);
  // Position 1 of the response popup is "same as lower", enabled only when the view allows it.
  EnableMenuItem(GetSubMenu(responseMenu_, 0), IDM_RESPONSE_DONOTHING + 1,
                 MF_BYCOMMAND | (v.sameAsLowerEnabled ? MF_ENABLED : MF_GRAYED));
  // The keystroke text and the enable states that depend on it are shared with the key handlers
  // through RenderKeystrokeBox.
  RenderKeystrokeBox();
  // The picture is repainted only when the overlay changes, so moving between actions with the
  // same highlight causes no repaint.
  if (v.shownOverlay != shownHighlight_) {
    shownHighlight_ = v.shownOverlay;
    InvalidateRect(Item(IDC_SHUTTLEIMAGE), nullptr, FALSE);
  }
  RefreshSettingsStatus();
  rendering_ = false;
}

// A lighter render for key events and the manual key menu: only the keystroke text and the
// controls whose enable state depends on it.
void TShuttleControlForm::RenderKeystrokeBox() {
  const EditorView& v = editor_.view;
  setWindowTextIfChanged(Item(IDC_KEYSTROKEBOX), v.keystrokeText);
  enableIfChanged(Item(IDC_FREQUENCYLABEL), v.frequencyEnabled);
  enableIfChanged(Item(IDC_FREQUENCYBOX), v.frequencyEnabled);
  enableIfChanged(Item(IDC_ISTANTRELEASECHECKBOX), v.syncReleaseEnabled);
}

// Exactly one of the three status labels is shown, and the set-level entries of the main menu
// follow the store's status.
void TShuttleControlForm::RefreshSettingsStatus() {
  const SettingsStatus status = ::ringdeck::panel::RefreshSettingsStatus(store_);
  const int shown = status.indicator == FactoryState::Factory      ? IDC_FACTORYSETTINGSLABEL
                    : status.indicator == FactoryState::Changed ? IDC_CUSTOMIZEDSETTINGSLABEL
                                                                   : IDC_NOINFOONSETTINGSLABEL;
  for (int id : {IDC_CUSTOMIZEDSETTINGSLABEL, IDC_FACTORYSETTINGSLABEL, IDC_NOINFOONSETTINGSLABEL})
    showIfChanged(Item(id), id == shown);
  const UINT state = MF_BYCOMMAND | (status.setLevelEntriesEnabled ? MF_ENABLED : MF_GRAYED);
  for (UINT id : {IDM_REMOVESETTINGS, IDM_CHANGETARGETAPP, IDM_RENAMESETTINGS}) EnableMenuItem(mainMenu_, id, state);
}

void TShuttleControlForm::OnCommand(int id, int notification, HWND control) {
  (void)control;
  // Six response items, IDM_RESPONSE_DONOTHING to +5, map directly onto ResponseChoice values 0 to
  // 5.
  if (id >= IDM_RESPONSE_DONOTHING && id <= IDM_RESPONSE_DONOTHING + 5) {
    ResponsePopupChoice(static_cast<ResponseChoice>(id - IDM_RESPONSE_DONOTHING));
    return;
  }
  if (id >= kModifierButtonFirst && id < kModifierButtonFirst + kModifierButtonCount) {
    // The button has already changed its check when BN_CLICKED arrives, so its state is read back
    // into the view; no Render is needed since the screen already shows it.
    if (notification == BN_CLICKED)
      editor_.view.modifierDown[static_cast<std::size_t>(id - kModifierButtonFirst)] =
          SendMessageA(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
    return;
  }
  switch (id) {
    case IDC_RESPONSEBUTTON: if (notification == BN_CLICKED) ResponseButtonClick(); break;
    case IDC_SPEEDBUTTON3: if (notification == BN_CLICKED) ManualKeyImageClick(); break;
    case IDC_SPEEDBUTTON2: if (notification == BN_CLICKED) SpeedButton2Click(); break;
    case IDC_KEYSTROKEBOX:
      if (notification == EN_SETFOCUS) KeystrokeBoxEnter();
      else if (notification == EN_KILLFOCUS) KeystrokeBoxExit();
      break;
    case IDC_USERACTIONBOX: if (notification == CBN_SELCHANGE) UserActionBoxChange(); break;
    case IDC_TARGETAPPBOX:
      if (notification == CBN_SELCHANGE) TargetAppOnClick();
      else if (notification == CBN_DROPDOWN) TargetAppBoxDropDown();
      else if (notification == CBN_KILLFOCUS) TargetAppBoxExit();
      break;
    case IDC_TARGETAPPEDITBOX:
      if (notification == EN_KILLFOCUS) TargetAppEditBoxExit();
      break;
    case IDC_FREQUENCYBOX:
      if (notification == CBN_SELCHANGE)
        editor_.view.frequency = static_cast<int>(SendMessageA(Item(id), CB_GETCURSEL, 0, 0));
      break;
    case IDC_ISTANTRELEASECHECKBOX:
      if (notification == BN_CLICKED)
        editor_.view.syncRelease = SendMessageA(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
      break;
    case IDC_WHEELBOX:
      // Changes made by Render are ignored through rendering_; only typing updates the view.
      if (notification == EN_CHANGE && !rendering_) editor_.view.wheelText = windowText(Item(id));
      break;
    case IDC_COMMENTBOX:
      if (notification == EN_CHANGE && !rendering_) editor_.view.comment = windowText(Item(id));
      break;
    case IDC_SHUTTLEIMAGE: if (notification == STN_CLICKED) ShuttleImageOnClick(); break;
    case IDC_ORVANELLOGO: if (notification == STN_CLICKED) ShowAboutBox(); break;
    case IDC_OKBUTTON:
    // Quit from the menu takes the same path as the OK button.
    case IDM_QUIT: OKButtonClick(); break;
    case IDC_UNDOBUTTON: UndoButtonClick(); break;
    case IDC_SPEEDBUTTON1: SpeedButton1Click(); break;
    case IDM_QUITWITHOUTSAVING: Quitwithoutsaving1Click(); break;
    case IDM_HELP: OrvanelRingDeckHelp1Click(); break;
    case IDM_ABOUT: ShowAboutBox(); break;
    case IDM_EXPORTSETTINGSINFO: ExportAsText(); break;
    case IDM_NEWPREFERENCES: NewPreferences1Click(); break;
    case IDM_RENAMESETTINGS: Changecurrentpropertyname1Click(); break;
    case IDM_CHANGETARGETAPP: OnChangeTargetApp(); break;
    case IDM_REMOVESETTINGS: DeletePreferences1Click(); break;
    case IDM_IMPORTSETTINGS: Importpreferences1Click(); break;
    case IDM_EXPORTSETTINGS: Exportpreferences1Click(); break;
    default: break;
  }
}

// Only the wheel arrows are handled; with the range 0 to 1000 set in OnCreate the up arrow reports
// a positive delta.
LRESULT TShuttleControlForm::OnNotify(const NMHDR& header) {
  if (header.idFrom == IDC_WHEELUD && header.code == UDN_DELTAPOS) {
    const auto& change = reinterpret_cast<const NMUPDOWN&>(header);
    WheelUDClick(change.iDelta > 0);
    // A nonzero answer to UDN_DELTAPOS stops the control from changing its position.
    return 1;  // the arrows' own position is not used
  }
  return 0;
}

// TPM_RETURNCMD returns the chosen ID instead of posting WM_COMMAND; a dismissed menu returns 0,
// which fails the range check.
void TShuttleControlForm::ResponseButtonClick() {
  POINT at;
  GetCursorPos(&at);
  const int command = static_cast<int>(TrackPopupMenu(GetSubMenu(responseMenu_, 0),
                                                      TPM_LEFTALIGN | TPM_LEFTBUTTON | TPM_RETURNCMD,
                                                      at.x, at.y, 0, hwnd_, nullptr));
  if (command >= IDM_RESPONSE_DONOTHING && command <= IDM_RESPONSE_DONOTHING + 5)
    ResponsePopupChoice(static_cast<ResponseChoice>(command - IDM_RESPONSE_DONOTHING));
}

void TShuttleControlForm::ResponsePopupChoice(ResponseChoice choice) {
  editor_.ChooseResponse(choice);
  Render();
}

// The chosen ID's offset from IDM_MANUALKEY0 is turned into a group and position; a dismissed menu
// or any entry ManualKeyEntryOf reports false for changes nothing.
void TShuttleControlForm::ManualKeyImageClick() {
  POINT at;
  GetCursorPos(&at);
  const int command = static_cast<int>(TrackPopupMenu(GetSubMenu(manualKeyMenu_, 0),
                                                      TPM_LEFTALIGN | TPM_LEFTBUTTON | TPM_RETURNCMD,
                                                      at.x, at.y, 0, hwnd_, nullptr));
  int group = 0, position = 0;
  if (!ManualKeyEntryOf(command - IDM_MANUALKEY0, group, position)) return;
  editor_.SelectManualKey(group, position);
  // Only the keystroke part of the window depends on the chosen key.
  RenderKeystrokeBox();
}

// The low-level hook lives only while the keystroke box has the focus, the one time it acts. For
// the window's whole life it would hold up every key of the system whenever this thread waits
// (a save waiting for another program's lock), and Windows removes a hook that keeps it waiting,
// without a word: Tab, Alt+Tab, Alt+F4 and Control+Escape would then go uncaptured until the
// panel restarts. Installed anew at each entry, it is always there when it is needed.
void TShuttleControlForm::InstallKeyboardHook() {
  // Calling it again while installed does nothing; thread ID 0 makes it a system-wide low-level
  // hook.
  if (keyboardHook_) return;
  keyboardHook_ = SetWindowsHookExA(WH_KEYBOARD_LL, KeyboardHookProc, instance_, 0);
  if (!keyboardHook_) logLastError("SetWindowsHookExA");
}

void TShuttleControlForm::RemoveKeyboardHook() {
  if (keyboardHook_ && !UnhookWindowsHookEx(keyboardHook_)) logLastError("UnhookWindowsHookEx");
  // Cleared even when unhooking fails, so the next entry to the box installs a fresh hook.
  keyboardHook_ = nullptr;
}

void TShuttleControlForm::KeystrokeBoxEnter() {
  InstallKeyboardHook();
  // The first two menu bar entries are greyed while the box captures keys and enabled again on
  // exit; DrawMenuBar makes the bar show the change.
  EnableMenuItem(mainMenu_, 0, MF_BYPOSITION | MF_GRAYED);
  EnableMenuItem(mainMenu_, 1, MF_BYPOSITION | MF_GRAYED);
  DrawMenuBar(hwnd_);
}

void TShuttleControlForm::KeystrokeBoxExit() {
  RemoveKeyboardHook();
  EnableMenuItem(mainMenu_, 0, MF_BYPOSITION | MF_ENABLED);
  EnableMenuItem(mainMenu_, 1, MF_BYPOSITION | MF_ENABLED);
  DrawMenuBar(hwnd_);
}

// Called both from the box's own messages and from the hook for keys it intercepts.
void TShuttleControlForm::KeystrokeBoxOnKeyDown(UINT key) {
  editor_.KeyDown(key);
  RenderKeystrokeBox();
}

void TShuttleControlForm::KeystrokeBoxKeyUp(UINT key) {
  editor_.KeyUp(key);
  RenderKeystrokeBox();
}

// WM_GETDLGCODE claims every key, so IsDialogMessageA hands Tab, Enter, Escape and arrows to the
// box instead of moving the focus; the SYS variants bring Alt combinations and F10.
LRESULT CALLBACK TShuttleControlForm::KeystrokeBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* form = reinterpret_cast<TShuttleControlForm*>(GetWindowLongPtrA(box, GWLP_USERDATA));
  switch (message) {
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTTAB;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      form->KeystrokeBoxOnKeyDown(static_cast<UINT>(wParam));
      return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      form->KeystrokeBoxKeyUp(static_cast<UINT>(wParam));
      return 0;
    // It never takes typed text, and its context menu is suppressed.
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_DEADCHAR:
    case WM_SYSDEADCHAR:
    case WM_CONTEXTMENU:
    case WM_PASTE:
    case WM_CUT:
    case WM_CLEAR:
      return 0;
    default: break;
  }
  // All other messages keep the edit control's own behaviour.
  return CallWindowProcA(form->keystrokeBoxDefault_, box, message, wParam, lParam);
}

// Runs for every key of the system while installed; the form comes from g_hookForm because the
// procedure has no context. A key HookIntercepts accepts goes to the editor and returns 1 so no
// other program sees it; every other key goes on down the chain.
LRESULT CALLBACK TShuttleControlForm::KeyboardHookProc(int code, WPARAM wParam, LPARAM lParam) {
  TShuttleControlForm* form = g_hookForm;
  if (form && code == HC_ACTION) {
    const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    // The null check keeps a null focus from matching a missing box.
    const bool focused = GetFocus() == form->Item(IDC_KEYSTROKEBOX) && form->Item(IDC_KEYSTROKEBOX) != nullptr;
    // The high bit of GetKeyState is set while Control is held.
    const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    const HookEvent e{code, static_cast<std::uint32_t>(wParam), event->vkCode, event->flags};
    if (HookIntercepts(e, focused, control)) {
      const UINT key = event->vkCode & 0xFFFF;
      if (IsKeyDownMessage(e.message)) form->KeystrokeBoxOnKeyDown(key);
      else form->KeystrokeBoxKeyUp(key);
      return 1;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Only Stored counts as success; any other result shows the invalid scroll amount, its %s replaced
// by the typed text. refusalShown is set while the modal box is up so live selection knows of it,
// and the wheel box then gets the focus with its text selected for retyping.
bool TShuttleControlForm::StoreEditedAction() {
  if (editor_.StoreEditedAction() == ActionEditor::StoreResult::Stored) return true;
  std::string text = LabelText(IDC_SINVALIDSCROLLAMOUNT);
  const std::size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, editor_.view.wheelText);
  const std::string caption = windowText(hwnd_);
  live_.refusalShown = true;
  MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_ICONEXCLAMATION | MB_TASKMODAL);
  live_.refusalShown = false;
  SetFocus(Item(IDC_WHEELBOX));
  SendMessageA(Item(IDC_WHEELBOX), EM_SETSEL, 0, -1);
  return false;
}

// The edited action is stored before another is shown; -1, no selection, changes nothing.
void TShuttleControlForm::UserActionBoxChange() {
  const int position = static_cast<int>(SendMessageA(Item(IDC_USERACTIONBOX), CB_GETCURSEL, 0, 0));
  if (position < 0) return;
  if (!StoreEditedAction()) {
    // The refused amount stays in front of the user, and so does its action.
    SendMessageA(Item(IDC_USERACTIONBOX), CB_SETCURSEL, static_cast<WPARAM>(editor_.state.currentUserAction), 0);
    return;
  }
  editor_.ShowUserAction(position);
  Render();
}

// An entry past the record count changes nothing; a valid one becomes the current set, shown from
// action 0, and live selection, off while the list was dropped down, is on again.
void TShuttleControlForm::TargetAppOnClick() {
  const int entry = static_cast<int>(SendMessageA(Item(IDC_TARGETAPPBOX), CB_GETCURSEL, 0, 0));
  if (entry < 0 || static_cast<std::uint32_t>(entry) >= store_.recordCount) return;
  store_.currentSet = static_cast<std::uint32_t>(entry);
  editor_.ShowUserAction(0);
  Render();
  live_.liveSelectionEnabled = true;
}

// The editor changes the wheel amount and Render shows it, since the arrows' own position is
// unused.
void TShuttleControlForm::WheelUDClick(bool up) {
  editor_.WheelArrow(up);
  Render();
}

// The cursor's screen position is made relative to the picture's origin and turned into picture
// coordinates for the DPI; the mask pixel there names a user action. A point outside the picture,
// a pixel with no action or a missing mask keeps the current action, which is shown again.
void TShuttleControlForm::ShuttleImageOnClick() {
  if (!StoreEditedAction()) return;
  POINT cursor;
  GetCursorPos(&cursor);
  POINT origin{0, 0};
  ClientToScreen(Item(IDC_SHUTTLEIMAGE), &origin);
  int position = editor_.state.currentUserAction;
  if (const auto point = CursorToPicturePoint(cursor.x, cursor.y, origin.x, origin.y, dpi_);
      point && !maskPixels_.empty()) {
    const int found = UserActionAtPicturePoint(maskPixels_.data(), point->x, point->y);
    if (found >= 0) position = found;
  }
  editor_.ShowUserAction(position);
  Render();
}

// Showing the current action again from the store drops every edit not yet stored.
void TShuttleControlForm::UndoButtonClick() {
  editor_.ShowUserAction(editor_.state.currentUserAction);
  Render();
}

// When the user declined replacing an unread file, the save fails without an error box.
bool TShuttleControlForm::SaveSettings() {
  if (store_.SaveSettingsFile(store_.settingsPath, store_.recordCount)) return true;
  if (!store_.saveDeclined()) ErrorBox(IDC_SCANNOTOPENSETTINGS, IDC_SINTERNALERROR);
  return false;
}

// The action is stored and the file saved; the current action is then shown again from the store
// so the screen matches what was saved.
void TShuttleControlForm::SpeedButton1Click() {
  if (!StoreEditedAction()) return;
  SaveSettings();
  editor_.ShowUserAction(editor_.state.currentUserAction);
  Render();
}

// A refused scroll amount stops everything; otherwise quit_ decides, possibly asking through
// Confirm, and WM_CLOSE then passes through ControlFormOnCloseQuery.
void TShuttleControlForm::OKButtonClick() {
  if (!StoreEditedAction()) return;
  SaveSettings();
  if (quit_.QuitWithSaving([this](QuitQuestion q) { return Confirm(q); })) SendMessageA(hwnd_, WM_CLOSE, 0, 0);
}

void TShuttleControlForm::Quitwithoutsaving1Click() {
  if (quit_.QuitWithoutSaving([this](QuitQuestion q) { return Confirm(q); }))
    SendMessageA(hwnd_, WM_CLOSE, 0, 0);
}

bool TShuttleControlForm::ControlFormOnCloseQuery() {
  return quit_.CloseQuery([this](QuitQuestion q) { return Confirm(q); });
}

// Runs at WM_DESTROY: the hook goes and g_hookForm is cleared so no key reaches a closing window,
// and the quit message ends the message loop.
void TShuttleControlForm::ControlFormOnClose() {
  // Closed while in front: the report stream goes back now, not to a window that is gone.
  if (streamTaken_) OnAppDeactivate();
  RemoveKeyboardHook();
  g_hookForm = nullptr;
  PostQuitMessage(0);
}

// Cancel is the default button, so Enter does not quit.
bool TShuttleControlForm::Confirm(QuitQuestion question) {
  const int text = question == QuitQuestion::SureToQuit ? IDC_SSURETOQUIT : IDC_SSURETOQUITWITHOUTSAVING;
  return MessageBoxA(nullptr, LabelText(text).c_str(), LabelText(IDC_SCONFIRMREQUEST).c_str(),
                     MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_TASKMODAL) == IDOK;
}

void TShuttleControlForm::ErrorBox(int textId, int captionId, UINT flags) {
  MessageBoxA(nullptr, LabelText(textId).c_str(), LabelText(captionId).c_str(), flags);
}

// Without an about form nothing happens.
void TShuttleControlForm::ShowAboutBox() {
  if (about_) about_->Show();
}

void TShuttleControlForm::OrvanelRingDeckHelp1Click() {
  // The one help file of the suite, beside the programs; the system's viewer opens it.
  const std::string folder = programFolder();
  const std::string help = folder + "\\shuttle.chm";
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteA(hwnd_, nullptr, help.c_str(), nullptr, folder.c_str(), SW_SHOWNORMAL));
  // ShellExecuteA returns a value above 32 on success; a failure is only logged.
  if (result <= 32) logLastError("ShellExecuteA(help)");
}

// The popup's entries are enabled for the current set first; the chosen command goes through
// OnCommand as a menu command, with notification 0, and a dismissed popup returns 0 and does
// nothing.
void TShuttleControlForm::SpeedButton2Click() {
  TargetAppPopupPopup();
  POINT at;
  GetCursorPos(&at);
  const int command = static_cast<int>(TrackPopupMenu(GetSubMenu(targetAppMenu_, 0),
                                                      TPM_LEFTALIGN | TPM_LEFTBUTTON | TPM_RETURNCMD,
                                                      at.x, at.y, 0, hwnd_, nullptr));
  if (command) OnCommand(command, 0, nullptr);
}

// file is in and out: the proposed name starts the dialog in a buffer padded with NULs, and after
// OK it is cut at the first NUL. OFN_NOCHANGEDIR keeps the program's current folder unchanged.
bool TShuttleControlForm::RunSaveDialog(std::string& file, const std::string& filter, const char* extension) {
  file.resize(MAX_PATH + 1, '\0');
  const std::string filters = dialogFilter(filter);
  OPENFILENAMEA dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = hwnd_;
  dialog.lpstrFilter = filters.c_str();
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = MAX_PATH;
  dialog.lpstrDefExt = extension;
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER | OFN_NOCHANGEDIR;
  if (!GetSaveFileNameA(&dialog)) return false;
  file.resize(std::strlen(file.c_str()));
  return true;
}

// The report's file name is proposed from the store; each failure of the export gets its own error
// box.
void TShuttleControlForm::ExportAsText() {
  std::string file = proposedReportFileName(store_);
  if (!RunSaveDialog(file, LabelText(IDC_SEXPORTEDSETTINGSINFOFILTER), "txt")) return;
  switch (::ringdeck::panel::ExportAsText(files_, store_, layoutChars_, file)) {
    case ReportResult::Written: break;
    case ReportResult::CannotOpenSettings: ErrorBox(IDC_SCANNOTOPENSETTINGS, IDC_SINTERNALERROR); break;
    case ReportResult::CannotCreateReport:
    case ReportResult::WriteFailed:  // a cut report must not pass for a whole one
      ErrorBox(IDC_SUNABLEEXPORTUNKNOWN, IDC_SUNABLEEXPORTTITLE);
      break;
  }
}

// --- Live device selection ---------------------------------------------------------------------

void TShuttleControlForm::OnAppActivate() {
  // Set before any early return, so a deactivation or close hands the stream back even when the
  // request below was never sent.
  streamTaken_ = true;
  // Registered anew each time, and the engine looked up each time: it may have started or
  // restarted while this window was in the background.
  reportNotify_ = RegisterWindowMessageA(kMsgReportNotify);
  const UINT request = RegisterWindowMessageA(kMsgReportRequest);
  // Reset at each activation; it stays at the no-listener value unless the engine answers.
  previousListener_ = kNoPreviousListener;
  if (!reportNotify_ || !request) return;
  // Only the suite's engine, with a bound: a window of its class that never answers would
  // otherwise freeze the panel each time it comes to the front, unsaved edits and all.
  HWND engine = ringdeck::win32::FindSuiteWindow(kEngineWindowClass);
  if (!engine) return;
  const auto previous =
      ringdeck::win32::SendToPeer(engine, request, kReportExchange, reinterpret_cast<LPARAM>(hwnd_), kPeerReplyWaitMs);
  if (previous) previousListener_ = static_cast<std::int32_t>(*previous);
}

// Live selection stops first; the hand-back request is built from the saved previous listener,
// including the case where there was none.
void TShuttleControlForm::OnAppDeactivate() {
  streamTaken_ = false;
  live_.Deactivated();
  const UINT request = RegisterWindowMessageA(kMsgReportRequest);
  if (!request || !RegisterWindowMessageA(kMsgReportNotify)) return;
  HWND engine = ringdeck::win32::FindSuiteWindow(kEngineWindowClass);
  if (!engine) return;
  const ListenerRequest back = HandBackRequest(previousListener_);
  ringdeck::win32::SendToPeer(engine, request, back.wParam, static_cast<LPARAM>(back.lParam), kPeerReplyWaitMs);
}

LRESULT TShuttleControlForm::ReportWindowProc(WPARAM wParam, LPARAM lParam) {
  // The engine's reader waits for the answer: give it at once, then select. A message box the
  // selection may show (a refused scroll amount) then never holds the device up.
  if (InSendMessage()) ReplyMessage(kReportTaken);
  // A report may select nothing; a position different from the list's selection is selected and
  // handled as if the user had picked it, so the store-or-refuse step runs on the same path.
  const auto position = live_.DecodeAndSelect(static_cast<std::uint32_t>(wParam), static_cast<std::uint32_t>(lParam));
  if (position) {
    HWND list = Item(IDC_USERACTIONBOX);
    const int noted = static_cast<int>(SendMessageA(list, CB_GETCURSEL, 0, 0));
    if (*position != noted) {
      SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(*position), 0);
      UserActionBoxChange();
    }
  }
  return kReportTaken;
}

// While the set list is dropped down, device reports select nothing; leaving the box turns them on
// again.
void TShuttleControlForm::TargetAppBoxDropDown() { live_.liveSelectionEnabled = false; }

void TShuttleControlForm::TargetAppBoxExit() { live_.liveSelectionEnabled = true; }

// --- Operations on whole sets ---------------------------------------------------------------------

void TShuttleControlForm::TargetAppPopupPopup() {
  // Set 0 is the global set, which cannot be removed, retargeted or renamed.
  const UINT state = MF_BYCOMMAND | (store_.currentSet != 0 ? MF_ENABLED : MF_GRAYED);
  HMENU popup = GetSubMenu(targetAppMenu_, 0);
  for (UINT id : {IDM_REMOVESETTINGS, IDM_CHANGETARGETAPP, IDM_RENAMESETTINGS}) EnableMenuItem(popup, id, state);
}

// A failed save changes nothing, so only the error is shown; any other result refills the set list
// and shows action 0.
void TShuttleControlForm::ShowSetOperationResult(SetOperationResult result) {
  if ((result == SetOperationResult::SaveFailed && !store_.saveDeclined()) || result == SetOperationResult::ReloadFailed)
    ErrorBox(IDC_SCANNOTOPENSETTINGS, IDC_SINTERNALERROR);
  if (result == SetOperationResult::SaveFailed) return;  // nothing changed
  FillTargetAppBox();
  editor_.ShowUserAction(0);
  Render();
}

// The dialog shows a caption made of the "copy from" text and the current set's name; the result
// arrives later through onChosen.
void TShuttleControlForm::NewPreferences1Click() {
  if (!createDialog_) return;
  createDialog_->Show(LabelText(IDC_SCOPYFROM) + windowText(Item(IDC_TARGETAPPBOX)));
}

// Reached only through createDialog_'s callback, so the dialog exists here.
void TShuttleControlForm::NewPreferences() {
  const SetOperationResult result = ::ringdeck::panel::NewPreferences(store_, createDialog_->copyMode, createDialog_->chosenFile);
  if (result == SetOperationResult::TargetNameTooLong) {
    std::string text = LabelText(IDC_STARGETNAMETOOLONG);
    if (const std::size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, createDialog_->chosenFile);
    MessageBoxA(nullptr, text.c_str(), LabelText(IDC_STARGETAPPLICATIONSELECTION).c_str(), MB_ICONEXCLAMATION);
    return;
  }
  ShowSetOperationResult(result);
}

// The edit box takes the list's place with the current name selected; renameKeyPressed_ is cleared
// so a key pressed before the box had the focus cannot end the rename.
void TShuttleControlForm::Changecurrentpropertyname1Click() {
  if (store_.currentSet == 0) return;
  renaming_ = true;
  renameKeyPressed_ = 0;
  HWND box = Item(IDC_TARGETAPPEDITBOX);
  SetWindowTextA(box, windowText(Item(IDC_TARGETAPPBOX)).c_str());
  ShowWindow(Item(IDC_TARGETAPPBOX), SW_HIDE);
  ShowWindow(box, SW_SHOW);
  SetFocus(box);
  SendMessageA(box, EM_SETSEL, 0, -1);
}

// Enter stores the name and replaces the list entry at the set's index, keeping entry n as set n;
// the entry shows the stored name, not the typed text. Escape leaves the name unchanged.
void TShuttleControlForm::TargetAppEditBoxKeyUp(UINT key) {
  if (!renaming_) return;
  if (key == VK_RETURN) {
    const std::string name = windowText(Item(IDC_TARGETAPPEDITBOX));
    RenameCurrentSet(store_, name);
    HWND list = Item(IDC_TARGETAPPBOX);
    const std::string shown(fieldText(store_.current().name));
    SendMessageA(list, CB_DELETESTRING, store_.currentSet, 0);
    SendMessageA(list, CB_INSERTSTRING, store_.currentSet, reinterpret_cast<LPARAM>(shown.c_str()));
    TargetAppEditBoxExit();
  } else if (key == VK_ESCAPE) {
    TargetAppEditBoxExit();
  }
}

// Whether the box had the focus is read before hiding it; only then does the list get the focus,
// so a click elsewhere that ended the rename keeps its own focus.
void TShuttleControlForm::TargetAppEditBoxExit() {
  if (!renaming_) return;
  renaming_ = false;  // first: hiding the box takes its focus and comes back here
  HWND list = Item(IDC_TARGETAPPBOX);
  const bool hadFocus = GetFocus() == Item(IDC_TARGETAPPEDITBOX);
  ShowWindow(Item(IDC_TARGETAPPEDITBOX), SW_HIDE);
  ShowWindow(list, SW_SHOW);
  SendMessageA(list, CB_SETCURSEL, store_.currentSet, 0);
  if (hadFocus) SetFocus(list);
}

LRESULT CALLBACK TShuttleControlForm::TargetAppEditBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* form = reinterpret_cast<TShuttleControlForm*>(GetWindowLongPtrA(box, GWLP_USERDATA));
  switch (message) {
    // Enter and Escape are the box's own keys, not the window's default and cancel buttons.
    case WM_GETDLGCODE: return CallWindowProcA(form->targetAppEditBoxDefault_, box, message, wParam, lParam) | DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
      // A release counts only after its press in the box: the Enter that chose "Rename
      // Settings" from a menu is released in the box and must not end the rename at once.
      if (wParam == VK_RETURN || wParam == VK_ESCAPE) form->renameKeyPressed_ = static_cast<UINT>(wParam);
      break;
    case WM_KEYUP:
      // The release ends the rename only when it matches a press made in the box; the press is
      // then forgotten so one press ends it once.
      if (static_cast<UINT>(wParam) == form->renameKeyPressed_) {
        form->renameKeyPressed_ = 0;
        form->TargetAppEditBoxKeyUp(static_cast<UINT>(wParam));
      }
      return 0;
    case WM_CHAR:
      // Enter and Escape typed as characters would make the edit control beep.
      if (wParam == '\r' || wParam == 27) return 0;  // no beep
      break;
    default: break;
  }
  return CallWindowProcA(form->targetAppEditBoxDefault_, box, message, wParam, lParam);
}

// The record changes only through SetTargetApplication; a cancelled dialog returns false, and a
// name too long shows a message with the file's name part.
bool TShuttleControlForm::LocateTargetApplication(SettingsRecord& record) {
  const std::string filter = dialogFilter(LabelText(IDC_SEXECUTABLEFILTER));
  char file[MAX_PATH + 1] = {};
  OPENFILENAMEA dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = hwnd_;
  dialog.lpstrFilter = filter.c_str();
  dialog.lpstrFile = file;
  dialog.nMaxFile = MAX_PATH;
  dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER | OFN_NOCHANGEDIR;
  if (!GetOpenFileNameA(&dialog)) return false;
  if (SetTargetApplication(record, file)) return true;
  std::string text = LabelText(IDC_STARGETNAMETOOLONG);
  if (const std::size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, FileNameOf(file));
  MessageBoxA(nullptr, text.c_str(), LabelText(IDC_STARGETAPPLICATIONSELECTION).c_str(), MB_ICONEXCLAMATION);
  return false;
}

void TShuttleControlForm::OnChangeTargetApp() {
  if (store_.currentSet == 0 || store_.currentSet >= store_.recordCount) return;
  // A copy is edited so a cancelled or refused choice leaves the stored record untouched.
  SettingsRecord scratch = store_.records[store_.currentSet];
  if (LocateTargetApplication(scratch)) store_.records[store_.currentSet] = scratch;
}

void TShuttleControlForm::DeletePreferences1Click() {
  // Cancel is the default; only OK removes the set.
  if (MessageBoxA(nullptr, LabelText(IDC_SSURETOREMOVE).c_str(), LabelText(IDC_SCONFIRMREQUEST).c_str(),
                  MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_TASKMODAL) != IDOK)
    return;
  const SetOperationResult result = RemoveCurrentSet(store_);
  // When there was nothing to remove, the screen is left as it is.
  if (result == SetOperationResult::NothingToDo) return;
  ShowSetOperationResult(result);
}

void TShuttleControlForm::Importpreferences1Click() {
  // Live selection is off for the dialogs and turned on again at the end; the first import starts
  // in the Settings folder beside the program.
  live_.liveSelectionEnabled = false;
  if (importDirectory_.empty()) importDirectory_ = programFolder() + "\\Settings";
  const std::string filter = dialogFilter(LabelText(IDC_SIMPORTFILTER));
  char file[MAX_PATH + 1] = {};
  OPENFILENAMEA dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = hwnd_;
  dialog.lpstrFilter = filter.c_str();
  dialog.lpstrFile = file;
  dialog.nMaxFile = MAX_PATH;
  dialog.lpstrInitialDir = importDirectory_.c_str();
  // OFN_READONLY starts the dialog with its read-only box checked.
  dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_READONLY | OFN_EXPLORER | OFN_NOCHANGEDIR;
  SetOperationResult result = SetOperationResult::NothingToDo;
  if (GetOpenFileNameA(&dialog)) {
    SettingsRecord scratch{};
    switch (ReadImportFile(files_, file, scratch)) {
      case ImportReadResult::Unreadable: ErrorBox(IDC_SUNABLEIMPORTUNKNOWN, IDC_SUNABLEIMPORTTITLE); break;
      case ImportReadResult::FormatNotValid: ErrorBox(IDC_SUNABLEIMPORTFORMATNOTVALID, IDC_SUNABLEIMPORTTITLE); break;
      case ImportReadResult::Read: {
        bool located = true;
        // An imported set without a target first tells the user, then asks for the program; a
        // cancelled choice imports nothing.
        if (ImportNeedsTarget(scratch)) {
          ErrorBox(IDC_SAFTERCLICKINGOK, IDC_STARGETAPPLICATIONSELECTION, MB_ICONQUESTION);
          located = LocateTargetApplication(scratch);
        }
        if (!located) break;
        result = AppendImportedSet(store_, scratch);
        if (result == SetOperationResult::Done)
          ErrorBox(IDC_SIMPORTSUCCESSFULL, IDC_SIMPORTSUCCESSFULLTITLE, MB_ICONQUESTION | MB_TASKMODAL);
        break;
      }
    }
  }
  // A declined save shows no error; a failed reload always does.
  if ((result == SetOperationResult::SaveFailed && !store_.saveDeclined()) || result == SetOperationResult::ReloadFailed)
    ErrorBox(IDC_SCANNOTOPENSETTINGS, IDC_SINTERNALERROR);
  // The list is refilled only when the sets may have changed, but the editor goes back to action 0
  // and renders in every case.
  if (result != SetOperationResult::SaveFailed && result != SetOperationResult::NothingToDo) FillTargetAppBox();
  editor_.ShowUserAction(0);
  Render();
  live_.liveSelectionEnabled = true;
}

// The current set is written to a file with the "pref" extension; any failure shows the export
// error box.
void TShuttleControlForm::Exportpreferences1Click() {
  std::string file = ProposedExportFileName(store_);
  if (!RunSaveDialog(file, LabelText(IDC_SEXPORTEDSETTINGSFILTER), "pref")) return;
  if (!ExportSet(files_, store_.current(), file)) ErrorBox(IDC_SUNABLEEXPORTUNKNOWN, IDC_SUNABLEEXPORTTITLE);
}

}  // namespace ringdeck::panel::win32
