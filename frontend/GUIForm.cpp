#include "GUIForm.h"

#include "ElidingComboBox.h"
#include "FocusMoveFilter.h"
#include "FrontErrors.h"
#include "GlyphButton.h"
#include "Icons.h"
#include "LoudnessPresets.h"
#include "NumberFieldChecks.h"
#include "Paths.h"
#include "ProcessStart.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>

namespace ampwin {

namespace {

const QString WaveFilter = QStringLiteral("RIFF wave audio files (*.wav)");

template <typename T> T* Make(QWidget* Parent, const char* Name, QRect Geometry) {
  auto* Widget = new T(Parent);
  Widget->setObjectName(QLatin1String(Name));
  Widget->setGeometry(Geometry);
  return Widget;
}

QPushButton* MakeButton(QWidget* Parent, const char* Name, QRect Geometry) {
  QPushButton* Button = Make<QPushButton>(Parent, Name, Geometry);
  Button->setAutoDefault(false);
  return Button;
}

// The fixed sizes were drawn for a narrower face: shrink a caption's font until the text fits
// the width it has, rather than clip it.
void FitTextToWidth(QWidget* Widget, const QString& Text, int Width) {
  QFont Font = Widget->font();
  int Size = QFontInfo(Font).pixelSize();
  while (Size > 8 && QFontMetrics(Font).horizontalAdvance(Text) > Width) {
    Font.setPixelSize(--Size);
    Widget->setFont(Font);
  }
}

QLabel* MakeLabel(QWidget* Parent, const char* Name, QRect Geometry) {
  QLabel* Label = Make<QLabel>(Parent, Name, Geometry);
  Label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  return Label;
}

void SetLabelText(QLabel* Label, const QString& Text) {
  Label->setText(Text);
  FitTextToWidth(Label, Text, Label->width());
}

QFileDialog* MakeDialog(QWidget* Parent, const char* Name, QFileDialog::AcceptMode Mode) {
  auto* Dialog = new QFileDialog(Parent);
  Dialog->setObjectName(QLatin1String(Name));
  Dialog->setAcceptMode(Mode);
  Dialog->setFileMode(Mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                      : QFileDialog::AnyFile);
  Dialog->setNameFilter(WaveFilter);
  Dialog->setDefaultSuffix(QStringLiteral("wav"));
  Dialog->setSizeGripEnabled(true);
  return Dialog;
}

QFont WindowFont() {
  // A sans-serif at the pixel size of an 8-point font at 96 dpi. The fixed pixel layout was drawn
  // for a narrow face: Liberation Sans has its widths, and the system's sans-serif stands in.
  QFont Font(QStringLiteral("sans-serif"));
  Font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("sans-serif")});
  Font.setStyleHint(QFont::SansSerif);
  Font.setPixelSize(11);
  return Font;
}

// Page selectors drawn as push buttons: raised when idle, pressed in when selected. Set on the
// tab bar alone: under a style sheet Qt stops handing the parent's font down, and the pages'
// controls would fall back to the application's default font.
const char* const PageButtonStyle =
    "QTabBar::tab { background: palette(button); padding: 2px 1px; margin-right: 2px;"
    " border: 1px solid palette(dark); border-top-color: palette(light);"
    " border-left-color: palette(light); }"
    "QTabBar::tab:selected { background: palette(midlight); border-color: palette(light);"
    " border-top-color: palette(dark); border-left-color: palette(dark); }";

// The name a screen reader announces for a control holds the words its caption or label shows,
// so that what is heard matches what is seen; a description, read after the name, says what the
// caption alone does not (a field's meaning, unit and range, what a button does). Set on the
// controls only: nothing that is drawn changes.
void Announce(QWidget* Control, const QString& Name, const QString& Description = {}) {
  Control->setAccessibleName(Name);
  if (!Description.isEmpty())
    Control->setAccessibleDescription(Description);
}

QString Shown(const QString& Caption) {
  return QString(Caption).remove(QLatin1Char('&')).simplified();
}

// A number field's range as the field checks enforce it.
QString RangeText(const TFieldRange& Range) {
  return QStringLiteral("from %1 to %2")
      .arg(FormatG(Range.Lower, u'.'), FormatG(Range.Upper, u'.'));
}

void AnnounceControls(TGUIForm& Form) {
  Announce(Form.InputButton, QStringLiteral("Input"),
           QStringLiteral("Opens a dialog to choose the input file, a RIFF WAVE file."));
  Announce(Form.OutputButton, QStringLiteral("Output"),
           QStringLiteral("Opens a dialog to choose the output file."));
  Announce(Form.InputEdit, QStringLiteral("Input file"),
           QStringLiteral("Path of the RIFF WAVE file to read."));
  Announce(Form.OutputEdit, QStringLiteral("Output file"),
           QStringLiteral("Path of the WAVE file to write; not the input file."));

  // Each field is named by the label above it.
  Announce(Form.BoostEdit, Form.BoostLabel->text(),
           QStringLiteral("Manual mode: how many times the samples are amplified before the "
                          "limiter, %1.")
               .arg(RangeText(BoostRange)));
  Announce(Form.LimitEdit, Form.LimitLabel->text(),
           QStringLiteral("Manual mode: the ceiling of the output as a fraction of full scale, "
                          "%1.")
               .arg(RangeText(LimitRange)));
  Announce(Form.AvgEdit, Form.AvgLabel->text(),
           QStringLiteral("Automatic mode: the target average block level in decibels, %1.")
               .arg(RangeText(AvgRange)));
  Announce(Form.MaxEdit, Form.MaxLabel->text(),
           QStringLiteral("Automatic mode: the ceiling of the output in decibels, %1.")
               .arg(RangeText(MaxRange)));

  // On Linux Qt announces a list box by the caption it shows, not by its accessible name, so
  // the description begins with what the list is.
  Announce(Form.PresetComboBox, QStringLiteral("Loudness preset"),
           QStringLiteral("Loudness preset: chooses the target loudness and the true-peak ceiling "
                          "of the loudness mode; Custom keeps the values typed in the fields."));
  // The loudness fields show only their units beside them: the name adds what they set.
  Announce(Form.TargetEdit, QStringLiteral("Target loudness, ") + Form.TargetLabel->text(),
           QStringLiteral("Loudness mode: the integrated loudness of the output in LUFS, %1.")
               .arg(RangeText(TargetRange)));
  Announce(Form.CeilingEdit, QStringLiteral("True-peak ceiling, ") + Form.CeilingLabel->text(),
           QStringLiteral("Loudness mode: the highest true peak of the output in dBTP, %1.")
               .arg(RangeText(CeilingRange)));

  QTabBar* PageButtons = Form.SelectPageControl->tabBar();
  const QString Modes = QStringLiteral(
      "Manual: boost and limit factor, one pass. Auto: target average and maximum level, after a "
      "measuring pass. Loudness: target loudness and true-peak ceiling, from a preset or typed.");
  Announce(Form.SelectPageControl, QStringLiteral("Mode"), Modes);
  // The page buttons are announced by the page that is selected, each button by its page's name.
  for (QWidget* Page : {Form.ManualTabSheet, Form.AutoTabSheet, Form.LoudnessTabSheet}) {
    const int Index = Form.SelectPageControl->indexOf(Page);
    const QString Name = Shown(Form.SelectPageControl->tabText(Index));
    PageButtons->setAccessibleTabName(Index, Name);
    Announce(Page, Name);
  }

  // The check box stands as the group's title; the group's own caption is not drawn.
  Announce(Form.TypeCheckBox, Shown(Form.TypeCheckBox->text()),
           QStringLiteral("When ticked, the output gets the sample type chosen below it; "
                          "otherwise the type of the input."));
  Announce(Form.TypeRadioGroup, Shown(Form.TypeRadioGroup->title()));
  const QString Types[] = {
      QStringLiteral("32-bit float samples."), QStringLiteral("16-bit integer samples."),
      QStringLiteral("24-bit integer samples."), QStringLiteral("32-bit integer samples.")};
  for (int Index = 0; Index < int(std::size(Types)); ++Index) {
    QRadioButton* Item = Form.TypeRadioGroup->Item(Index);
    Announce(Item, Shown(Item->text()), Types[Index]);
  }

  Announce(Form.GoBitBtn, QStringLiteral("Go"),
           QStringLiteral("Starts ampcon with the command line of the preview, in a terminal "
                          "window."));
  Announce(Form.CmdLineMemo, QStringLiteral("Command line preview"),
           QStringLiteral("The ampcon command that Go starts, one argument a line; read only."));
}

} // namespace

QString MissingProgramText(const QString& Path) {
  return QStringLiteral("Command Line Interface version of Ampliva not found.\n\n"
                        "Expected file location:\n") +
         Path;
}

TGUIForm::TGUIForm(TSeams Seams, QWidget* Parent)
    : QWidget(Parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      Seams_(Seams) {
  BuildControls();
  SetTexts();
  ConnectControls();
  InputButton->setFocus();
  UpdateMemo(this);
}

void TGUIForm::BuildControls() {
  setObjectName(QStringLiteral("GUIForm"));
  setWindowIcon(WindowIcon());
  setFixedSize(433, 265);
  setFont(WindowFont());
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);

  InputButton = MakeButton(this, "InputButton", {8, 8, 65, 21});
  OutputButton = MakeButton(this, "OutputButton", {8, 36, 65, 21});
  InputEdit = Make<QLineEdit>(this, "InputEdit", {80, 8, 345, 21});
  OutputEdit = Make<QLineEdit>(this, "OutputEdit", {80, 36, 345, 21});

  TypeRadioGroup = new TRadioGroup(4, 2, this);
  TypeRadioGroup->setObjectName(QStringLiteral("TypeRadioGroup"));
  TypeRadioGroup->setGeometry(168, 66, 185, 79);
  TypeRadioGroup->SetItemIndex(1);
  TypeRadioGroup->setEnabled(false);

  // Across the group's top border, covering its caption, drawn on top of it.
  TypeCheckBox = Make<QCheckBox>(this, "TypeCheckBox", {180, 64, 113, 17});
  TypeCheckBox->setAutoFillBackground(true);
  TypeCheckBox->raise();

  GoBitBtn = new TGlyphButton(this);
  GoBitBtn->setObjectName(QStringLiteral("GoBitBtn"));
  GoBitBtn->setGeometry(360, 64, 65, 81);
  GoBitBtn->setAutoDefault(false);
  GoBitBtn->setIcon(GoGlyph());
  GoBitBtn->setIconSize({20, 20});
  QFont GoFont = WindowFont();
  GoFont.setPixelSize(24);
  GoFont.setBold(true);
  GoBitBtn->setFont(GoFont);
  GoBitBtn->setEnabled(false);

  OpenDialog = MakeDialog(this, "OpenDialog", QFileDialog::AcceptOpen);
  SaveDialog = MakeDialog(this, "SaveDialog", QFileDialog::AcceptSave);

  CmdLineMemo = Make<QPlainTextEdit>(this, "CmdLineMemo", {8, 160, 417, 97});
  CmdLineMemo->setReadOnly(true);
  CmdLineMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  CmdLineMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  CmdLineMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  CmdLineMemo->setTabChangesFocus(true);
  CmdLineMemo->setFocusPolicy(Qt::StrongFocus);

  Bevel = Make<QFrame>(this, "Bevel", {8, 152, 417, 3});
  Bevel->setFrameShape(QFrame::HLine);
  Bevel->setFrameShadow(QFrame::Raised);

  Panel1 = Make<QFrame>(this, "Panel1", {8, 64, 153, 81});
  Panel1->setFrameShape(QFrame::Box);
  Panel1->setFrameShadow(QFrame::Sunken);

  SelectPageControl = Make<QTabWidget>(Panel1, "SelectPageControl", {8, 8, 137, 69});
  SelectPageControl->tabBar()->setStyleSheet(QLatin1String(PageButtonStyle));
  // No frame around the pages: the panel is their frame.
  SelectPageControl->setDocumentMode(true);
  SelectPageControl->setUsesScrollButtons(false);
  SelectPageControl->setElideMode(Qt::ElideNone);
  // A click on a page button takes the focus, so the field being left is checked first.
  SelectPageControl->tabBar()->setFocusPolicy(Qt::StrongFocus);
  SelectPageControl->tabBar()->setExpanding(false);

  ManualTabSheet = new QWidget(SelectPageControl);
  ManualTabSheet->setObjectName(QStringLiteral("ManualTabSheet"));
  BoostLabel = MakeLabel(ManualTabSheet, "BoostLabel", {0, 0, 65, 13});
  LimitLabel = MakeLabel(ManualTabSheet, "LimitLabel", {64, 0, 65, 13});
  BoostEdit = Make<QLineEdit>(ManualTabSheet, "BoostEdit", {0, 16, 65, 21});
  LimitEdit = Make<QLineEdit>(ManualTabSheet, "LimitEdit", {64, 16, 65, 21});
  SelectPageControl->addTab(ManualTabSheet, QString());

  AutoTabSheet = new QWidget(SelectPageControl);
  AutoTabSheet->setObjectName(QStringLiteral("AutoTabSheet"));
  AvgLabel = MakeLabel(AutoTabSheet, "AvgLabel", {0, 0, 65, 13});
  MaxLabel = MakeLabel(AutoTabSheet, "MaxLabel", {64, 0, 65, 13});
  AvgEdit = Make<QLineEdit>(AutoTabSheet, "AvgEdit", {0, 16, 65, 21});
  MaxEdit = Make<QLineEdit>(AutoTabSheet, "MaxEdit", {64, 16, 65, 21});
  SelectPageControl->addTab(AutoTabSheet, QString());

  // A preset list above the two fields, each field with its unit beside it: the page is too low
  // for captions above the fields as well.
  LoudnessTabSheet = new QWidget(SelectPageControl);
  LoudnessTabSheet->setObjectName(QStringLiteral("LoudnessTabSheet"));
  PresetComboBox = new TElidingComboBox(LoudnessTabSheet);
  PresetComboBox->setObjectName(QStringLiteral("PresetComboBox"));
  PresetComboBox->setGeometry(0, 0, 134, 21);
  TargetEdit = Make<QLineEdit>(LoudnessTabSheet, "TargetEdit", {0, 24, 35, 21});
  TargetLabel = Make<QLabel>(LoudnessTabSheet, "TargetLabel", {37, 24, 29, 21});
  CeilingEdit = Make<QLineEdit>(LoudnessTabSheet, "CeilingEdit", {68, 24, 35, 21});
  CeilingLabel = Make<QLabel>(LoudnessTabSheet, "CeilingLabel", {105, 24, 29, 21});
  for (QLabel* Label : {TargetLabel, CeilingLabel})
    Label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  SelectPageControl->addTab(LoudnessTabSheet, QString());
  SelectPageControl->setCurrentWidget(AutoTabSheet);
}

void TGUIForm::SetTexts() {
  setWindowTitle(ApplicationTitle);
  InputButton->setText(QStringLiteral("&Input"));
  OutputButton->setText(QStringLiteral("&Output"));

  TypeRadioGroup->setTitle(QStringLiteral(" Output type "));
  const QString TypeItems[] = {QStringLiteral("&float (single)"), QStringLiteral("int 16 b (&2 B)"),
                               QStringLiteral("int 24 b (&3 B)"),
                               QStringLiteral("int 32 b (&4 B)")};
  for (int Index = 0; Index < int(std::size(TypeItems)); ++Index)
    TypeRadioGroup->Item(Index)->setText(TypeItems[Index]);
  TypeCheckBox->setText(QStringLiteral("Custom output &type"));
  FitTextToWidth(TypeCheckBox, QStringLiteral("Custom output type"),
                 TypeCheckBox->width() - style()->pixelMetric(QStyle::PM_IndicatorWidth) -
                     style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing) - 2);
  GoBitBtn->setText(QStringLiteral("&Go!"));

  OpenDialog->setWindowTitle(QStringLiteral("Input wave file"));
  SaveDialog->setWindowTitle(QStringLiteral("Output wave file"));

  SetLabelText(BoostLabel, QStringLiteral("Boost factor"));
  SetLabelText(LimitLabel, QStringLiteral("Limit factor"));
  BoostEdit->setText(QStringLiteral("5"));
  LimitEdit->setText(QStringLiteral("0.95"));
  // Three page buttons share the page control's width: the captions go without padding.
  SelectPageControl->setTabText(SelectPageControl->indexOf(ManualTabSheet),
                                QStringLiteral("&Manual"));
  SetLabelText(AvgLabel, QStringLiteral("Average dB"));
  SetLabelText(MaxLabel, QStringLiteral("Maximum dB"));
  AvgEdit->setText(QStringLiteral("-6"));
  MaxEdit->setText(QStringLiteral("-0.5"));
  SelectPageControl->setTabText(SelectPageControl->indexOf(AutoTabSheet), QStringLiteral("&Auto"));
  PresetComboBox->addItems(PresetCaptions());
  PresetComboBox->setCurrentIndex(0);
  TargetEdit->setText(PresetText(LoudnessPresets[0].Target));
  CeilingEdit->setText(PresetText(LoudnessPresets[0].Ceiling));
  SetLabelText(TargetLabel, QStringLiteral("LUFS"));
  SetLabelText(CeilingLabel, QStringLiteral("dBTP"));
  TargetEdit->setToolTip(QStringLiteral("Target loudness, LUFS (%1)").arg(RangeText(TargetRange)));
  CeilingEdit->setToolTip(
      QStringLiteral("True-peak ceiling, dBTP (%1)").arg(RangeText(CeilingRange)));
  SelectPageControl->setTabText(SelectPageControl->indexOf(LoudnessTabSheet),
                                QStringLiteral("&Loudness"));

  AnnounceControls(*this);
}

void TGUIForm::ConnectControls() {
  // The page control hands its focus on to its page buttons. Tab offers it the focus wherever it
  // stands in the chain, so it must stand before its buttons: after the last field the chain
  // then runs on to InputButton instead of back into the page buttons. Qt moves a widget with a
  // focus proxy only through that proxy, hence the proxy is set aside while the chain is laid.
  QTabBar* PageButtons = SelectPageControl->tabBar();
  SelectPageControl->setFocusProxy(nullptr);
  QWidget* TabOrder[] = {InputButton,
                         OutputButton,
                         InputEdit,
                         OutputEdit,
                         TypeRadioGroup->Item(0),
                         TypeRadioGroup->Item(1),
                         TypeRadioGroup->Item(2),
                         TypeRadioGroup->Item(3),
                         TypeCheckBox,
                         GoBitBtn,
                         CmdLineMemo,
                         SelectPageControl,
                         PageButtons,
                         BoostEdit,
                         LimitEdit,
                         AvgEdit,
                         MaxEdit,
                         PresetComboBox,
                         TargetEdit,
                         CeilingEdit};
  for (std::size_t Index = 1; Index < std::size(TabOrder); ++Index)
    setTabOrder(TabOrder[Index - 1], TabOrder[Index]);
  SelectPageControl->setFocusProxy(PageButtons);

  const auto Check = [this](void (TGUIForm::*Handler)(QObject*), QObject* Sender) {
    return [this, Handler, Sender] { (this->*Handler)(Sender); };
  };
  FocusFilter_ = new TFocusMoveFilter(
      *this,
      {{BoostEdit, Check(&TGUIForm::BoostEditEnter, BoostEdit),
        Check(&TGUIForm::BoostEditExit, BoostEdit)},
       {LimitEdit, Check(&TGUIForm::LimitEditEnter, LimitEdit),
        Check(&TGUIForm::LimitEditExit, LimitEdit)},
       {AvgEdit, Check(&TGUIForm::AvgEditEnter, AvgEdit), Check(&TGUIForm::AvgEditExit, AvgEdit)},
       {MaxEdit, Check(&TGUIForm::MaxEditEnter, MaxEdit), Check(&TGUIForm::MaxEditExit, MaxEdit)},
       {TargetEdit, Check(&TGUIForm::TargetEditEnter, TargetEdit),
        Check(&TGUIForm::TargetEditExit, TargetEdit)},
       {CeilingEdit, Check(&TGUIForm::CeilingEditEnter, CeilingEdit),
        Check(&TGUIForm::CeilingEditExit, CeilingEdit)}},
      [this](const std::exception& Error) { ShowException(Error); });
  qApp->installEventFilter(FocusFilter_);

  for (QLineEdit* Edit :
       {InputEdit, OutputEdit, BoostEdit, LimitEdit, AvgEdit, MaxEdit, TargetEdit, CeilingEdit})
    connect(Edit, &QLineEdit::textChanged, this, [this, Edit] { UpdateMemo(Edit); });
  for (QLineEdit* Edit : {TargetEdit, CeilingEdit})
    connect(Edit, &QLineEdit::textEdited, this, [this, Edit] { LoudnessEditChange(Edit); });
  connect(PresetComboBox, &QComboBox::currentIndexChanged, this,
          [this] { PresetComboBoxChange(PresetComboBox); });
  connect(SelectPageControl, &QTabWidget::currentChanged, this,
          [this] { UpdateMemo(SelectPageControl); });
  connect(TypeRadioGroup->Buttons(), &QButtonGroup::idClicked, this,
          [this] { UpdateMemo(TypeRadioGroup); });
  connect(TypeCheckBox, &QCheckBox::toggled, this, [this] { TypeCheckBoxClick(TypeCheckBox); });
  connect(InputButton, &QPushButton::clicked, this, [this] { InputButtonClick(InputButton); });
  connect(OutputButton, &QPushButton::clicked, this, [this] { OutputButtonClick(OutputButton); });
  connect(GoBitBtn, &QPushButton::clicked, this, [this] { GoBitBtnClick(GoBitBtn); });
}

QString TGUIForm::ConsolePath() const {
  return ConsolePathIn(Seams_.Host.ExecutableFolder());
}

TRunSettings TGUIForm::Settings(const QString& Path) const {
  TRunSettings Settings;
  Settings.ConsolePath = Path;
  Settings.Input = InputEdit->text();
  Settings.Output = OutputEdit->text();
  QWidget* Page = SelectPageControl->currentWidget();
  Settings.Page = Page == ManualTabSheet     ? TPage::Manual
                  : Page == AutoTabSheet     ? TPage::Auto
                  : Page == LoudnessTabSheet ? TPage::Loudness
                                             : TPage::None;
  Settings.Boost = BoostEdit->text();
  Settings.Limit = LimitEdit->text();
  Settings.Avg = AvgEdit->text();
  Settings.Max = MaxEdit->text();
  Settings.Target = TargetEdit->text();
  Settings.Ceiling = CeilingEdit->text();
  Settings.TypeTicked = TypeCheckBox->isChecked();
  Settings.TypeIndex = TypeRadioGroup->ItemIndex();
  return Settings;
}

void TGUIForm::UpdateMemo(QObject*) {
  GoBitBtn->setEnabled(!InputEdit->text().isEmpty() && !OutputEdit->text().isEmpty());
  CmdLineMemo->clear();
  // Tested at every update: the program ends as soon as the console program is gone.
  const QString Path = ConsolePath();
  if (!QFileInfo(Path).isFile()) {
    Seams_.Messages.ShowMissingProgram(MissingProgramText(Path));
    Seams_.Host.EndProgram(1);
    return;
  }
  CmdLineMemo->setPlainText(PreviewLines(Settings(Path)).join(QLatin1Char('\n')));
}

void TGUIForm::TypeCheckBoxClick(QObject*) {
  TypeRadioGroup->setEnabled(TypeCheckBox->isChecked());
  UpdateMemo(TypeCheckBox);
}

void TGUIForm::Browse(QFileDialog& Dialog, QLineEdit& Edit) {
  if (const std::optional<QString> Chosen = Seams_.Dialogs.Run(Dialog, Edit.text()))
    Edit.setText(AbsolutePath(*Chosen));
}

void TGUIForm::InputButtonClick(QObject*) {
  Browse(*OpenDialog, *InputEdit);
}

void TGUIForm::OutputButtonClick(QObject*) {
  Browse(*SaveDialog, *OutputEdit);
}

void TGUIForm::CheckField(QLineEdit& Field, QWidget& Page, double& Value,
                          const TFieldRange& Range) {
  TConversion Conversion;
  const auto Store = [&] {
    Value = Conversion.Value;
    ConvErrorPos = Conversion.ErrorPos;
  };
  // Back into the refused field, ready for the correction.
  const auto Refuse = [&] {
    Store();
    SelectPageControl->setCurrentWidget(&Page);
    Field.setFocus(Qt::OtherFocusReason);
    Field.selectAll();
  };
  const QString DecimalPoint = QLocale().decimalPoint();
  try {
    CheckNumberText(Field.text(), Range, DecimalPoint.isEmpty() ? u'.' : DecimalPoint.front(),
                    Conversion);
  } catch (const ERangeError&) {
    Refuse();
    throw;
  } catch (const EConvertError&) {
    Refuse();
    throw;
  }
  Store();
}

void TGUIForm::BoostEditEnter(QObject*) {
  CheckField(*BoostEdit, *ManualTabSheet, BoostValue, BoostEnterRange);
}
void TGUIForm::BoostEditExit(QObject*) {
  CheckField(*BoostEdit, *ManualTabSheet, BoostValue, BoostRange);
}
void TGUIForm::LimitEditEnter(QObject*) {
  CheckField(*LimitEdit, *ManualTabSheet, LimitValue, LimitRange);
}
void TGUIForm::LimitEditExit(QObject*) {
  CheckField(*LimitEdit, *ManualTabSheet, LimitValue, LimitRange);
}
void TGUIForm::AvgEditEnter(QObject*) {
  CheckField(*AvgEdit, *AutoTabSheet, AvgValue, AvgRange);
}
void TGUIForm::AvgEditExit(QObject*) {
  CheckField(*AvgEdit, *AutoTabSheet, AvgValue, AvgRange);
}
void TGUIForm::MaxEditEnter(QObject*) {
  CheckField(*MaxEdit, *AutoTabSheet, MaxValue, MaxRange);
}
void TGUIForm::MaxEditExit(QObject*) {
  CheckField(*MaxEdit, *AutoTabSheet, MaxValue, MaxRange);
}

void TGUIForm::TargetEditEnter(QObject*) {
  CheckField(*TargetEdit, *LoudnessTabSheet, TargetValue, TargetRange);
}
void TGUIForm::TargetEditExit(QObject*) {
  CheckField(*TargetEdit, *LoudnessTabSheet, TargetValue, TargetRange);
}
void TGUIForm::CeilingEditEnter(QObject*) {
  CheckField(*CeilingEdit, *LoudnessTabSheet, CeilingValue, CeilingRange);
}
void TGUIForm::CeilingEditExit(QObject*) {
  CheckField(*CeilingEdit, *LoudnessTabSheet, CeilingValue, CeilingRange);
}

void TGUIForm::PresetComboBoxChange(QObject*) {
  // Custom keeps the values typed.
  const int Index = PresetComboBox->currentIndex();
  if (Index < 0 || Index >= CustomPreset)
    return;
  TargetEdit->setText(PresetText(LoudnessPresets[Index].Target));
  CeilingEdit->setText(PresetText(LoudnessPresets[Index].Ceiling));
}

void TGUIForm::LoudnessEditChange(QObject*) {
  // The list names the preset the typed values make, else Custom; it fills nothing back in,
  // so the text being typed stays as it is.
  const QSignalBlocker Quiet(PresetComboBox);
  PresetComboBox->setCurrentIndex(MatchingPreset(TargetEdit->text(), CeilingEdit->text()));
}

void TGUIForm::ShowException(const std::exception& Error) {
  const auto* Own = dynamic_cast<const Exception*>(&Error);
  Seams_.Messages.ShowErrorBox(
      ErrorBoxText(Own ? Own->Message() : QString::fromUtf8(Error.what())));
}

void TGUIForm::GoBitBtnClick(QObject*) {
  // The console program's presence is not tested here: a missing one fails the start.
  const TRunSettings Run = Settings(ConsolePath());
  if (!QFileInfo(Run.Input).isFile()) {
    Seams_.Messages.ShowMessage(QStringLiteral("Input file \"%1\" does not exist.").arg(Run.Input));
    return;
  }
  const QString OutputFolder = FolderPart(Run.Output);
  if (OutputFolder.isEmpty() || !QFileInfo(OutputFolder).isDir()) {
    Seams_.Messages.ShowMessage(
        QStringLiteral("Output path \"%1\" does not exist.").arg(OutputFolder));
    return;
  }
  const TComposed Composed = ComposeCommand(Run);
  if (!Composed.Command) {
    Seams_.Messages.ShowMessage(Composed.Failure);
    return;
  }
  const TStartResult Result =
      Seams_.Starter.Start(Composed.Command->Line, Composed.Command->Arguments);
  const QString Failure = StartFailureMessage(Result);
  if (!Failure.isEmpty())
    Seams_.Messages.ShowMessage(Failure);
}

} // namespace ampwin
