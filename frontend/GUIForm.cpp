#include "GUIForm.h"

#include "Announce.h"
#include "GlyphButton.h"
#include "Icons.h"
#include "NamedControl.h"
#include "OutputContainers.h"
#include "PathChecks.h"
#include "Paths.h"
#include "ProcessStart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QVBoxLayout>

namespace ampwin {

namespace {

// The dialogs list every container ampcon knows by its name: those it reads (in loudness mode,
// the report and folder runs) and those it writes; then RIFF WAVE alone, which every run takes.
const QStringList InputFilters{
    QStringLiteral("Audio files (*.wav *.wave *.rf64 *.w64 *.aif *.aiff *.aifc *.caf *.flac *.ogg "
                   "*.oga *.opus *.mp3)"),
    QStringLiteral("WAVE files (*.wav)"), QStringLiteral("All files (*)")};
const QStringList OutputFilters{
    QStringLiteral("Audio files (*.wav *.w64 *.rf64 *.aif *.aiff *.aifc *.caf *.flac *.mp3 *.opus "
                   "*.ogg)"),
    QStringLiteral("WAVE files (*.wav)"), QStringLiteral("All files (*)")};

// The preview's most lines: the program, two paths, two mode options, dual mono, album, report,
// overwrite, type.
constexpr int PreviewLineCount = 10;

QPushButton* MakeButton(QWidget* Parent, const char* Name) {
  auto* Button = NamedControl<QPushButton>(Parent, Name);
  Button->setAutoDefault(false);
  return Button;
}

QFileDialog* MakeFileDialog(QWidget* Parent, const char* Name, QFileDialog::AcceptMode Mode) {
  auto* Dialog = NamedControl<QFileDialog>(Parent, Name);
  Dialog->setAcceptMode(Mode);
  Dialog->setFileMode(Mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                      : QFileDialog::AnyFile);
  Dialog->setNameFilters(Mode == QFileDialog::AcceptOpen ? InputFilters : OutputFilters);
  Dialog->setDefaultSuffix(QStringLiteral("wav"));
  Dialog->setSizeGripEnabled(true);
  return Dialog;
}

// A folder run's dialogs show folders only; the output folder need not exist yet, since ampcon
// creates it, and the dialog offers to make one.
QFileDialog* MakeFolderDialog(QWidget* Parent, const char* Name) {
  auto* Dialog = NamedControl<QFileDialog>(Parent, Name);
  Dialog->setFileMode(QFileDialog::Directory);
  Dialog->setOption(QFileDialog::ShowDirsOnly);
  Dialog->setSizeGripEnabled(true);
  return Dialog;
}

QFont WindowFont() {
  // A sans-serif at the pixel size of an 8-point font at 96 dpi: Liberation Sans has the widths
  // of the face the window was first drawn for, and the system's sans-serif stands in.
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
    "QTabBar::tab { background: palette(button); padding: 2px 6px; margin-right: 2px;"
    " border: 1px solid palette(dark); border-top-color: palette(light);"
    " border-left-color: palette(light); }"
    "QTabBar::tab:selected { background: palette(midlight); border-color: palette(light);"
    " border-top-color: palette(dark); border-left-color: palette(dark); }";

} // namespace

QString MissingProgramText(const QString& Path) {
  return QStringLiteral("Command Line Interface version of Ampliva not found.\n\n"
                        "Expected file location:\n") +
         Path;
}

TGUIForm::TGUIForm(TSeams Seams, QWidget* Parent)
    : QWidget(Parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      Seams_(Seams) {
  BuildControls();
  LayOutControls();
  AnnounceControls();
  SetTabOrder();
  RestoreSettings();

  InstallFieldChecks();
  QLineEdit* const BoostEdit = ManualTabSheet->BoostEdit;
  QLineEdit* const LimitEdit = ManualTabSheet->LimitEdit;
  QLineEdit* const AvgEdit = AutoTabSheet->AvgEdit;
  QLineEdit* const MaxEdit = AutoTabSheet->MaxEdit;
  QLineEdit* const TargetEdit = LoudnessTabSheet->TargetEdit;
  QLineEdit* const CeilingEdit = LoudnessTabSheet->CeilingEdit;

  for (QLineEdit* Edit :
       {InputEdit, OutputEdit, BoostEdit, LimitEdit, AvgEdit, MaxEdit, TargetEdit, CeilingEdit})
    connect(Edit, &QLineEdit::textChanged, this, [this, Edit] { UpdateMemo(Edit); });
  connect(FolderCheckBox, &QCheckBox::toggled, this, [this] { RunKindChange(FolderCheckBox); });
  for (QCheckBox* Box : {AlbumCheckBox, ReportCheckBox, OverwriteCheckBox})
    connect(Box, &QCheckBox::toggled, this, [this, Box] { UpdateMemo(Box); });
  // A preset chosen again fills nothing new, yet it is the one to remember.
  connect(LoudnessTabSheet->PresetComboBox, &QComboBox::currentIndexChanged, this,
          [this] { UpdateMemo(LoudnessTabSheet->PresetComboBox); });
  connect(LoudnessTabSheet->DualMonoCheckBox, &QCheckBox::toggled, this,
          [this] { UpdateMemo(LoudnessTabSheet->DualMonoCheckBox); });
  // Chosen by the user only: the list following the output's name changes no name.
  connect(LoudnessTabSheet->ContainerComboBox, &QComboBox::activated, this,
          [this] { ContainerComboBoxChange(LoudnessTabSheet->ContainerComboBox); });
  connect(OutputEdit, &QLineEdit::textChanged, this, [this] { ShowOutputContainer(); });
  connect(SelectPageControl, &QTabWidget::currentChanged, this,
          [this] { SelectPageControlChange(SelectPageControl); });
  connect(TypeRadioGroup->Buttons(), &QButtonGroup::idClicked, this,
          [this] { UpdateMemo(TypeRadioGroup); });
  connect(TypeCheckBox, &QCheckBox::toggled, this, [this] { TypeCheckBoxClick(TypeCheckBox); });
  connect(InputButton, &QPushButton::clicked, this, [this] { InputButtonClick(InputButton); });
  connect(OutputButton, &QPushButton::clicked, this, [this] { OutputButtonClick(OutputButton); });
  connect(GoBitBtn, &QPushButton::clicked, this, [this] { GoBitBtnClick(GoBitBtn); });

  InputButton->setFocus();
  RunKindChange(this);
}

void TGUIForm::BuildControls() {
  setObjectName(QStringLiteral("GUIForm"));
  setWindowTitle(ApplicationTitle);
  setWindowIcon(WindowIcon());
  setFont(WindowFont());
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);

  InputButton = MakeButton(this, "InputButton");
  InputButton->setText(QStringLiteral("&Input"));
  OutputButton = MakeButton(this, "OutputButton");
  OutputButton->setText(QStringLiteral("&Output"));
  InputEdit = NamedControl<QLineEdit>(this, "InputEdit");
  OutputEdit = NamedControl<QLineEdit>(this, "OutputEdit");

  TypeRadioGroup = new TRadioGroup(4, 2, this);
  TypeRadioGroup->setObjectName(QStringLiteral("TypeRadioGroup"));
  TypeRadioGroup->setTitle(QStringLiteral(" Output type "));
  const QString TypeItems[] = {QStringLiteral("&float (single)"), QStringLiteral("int 16 b (&2 B)"),
                               QStringLiteral("int 24 b (&3 B)"),
                               QStringLiteral("int 32 b (&4 B)")};
  for (int Index = 0; Index < int(std::size(TypeItems)); ++Index)
    TypeRadioGroup->Item(Index)->setText(TypeItems[Index]);
  TypeRadioGroup->SetItemIndex(1);
  TypeRadioGroup->setEnabled(false);
  // The group's title: across its top border, covering its caption, drawn on top of it.
  TypeCheckBox = NamedControl<QCheckBox>(this, "TypeCheckBox");
  TypeCheckBox->setText(QStringLiteral("Custom output &type"));
  TypeCheckBox->setAutoFillBackground(true);
  TypeRadioGroup->SetTitleBox(TypeCheckBox);

  FolderCheckBox = NamedControl<QCheckBox>(this, "FolderCheckBox");
  FolderCheckBox->setText(QStringLiteral("Fol&ders"));
  AlbumCheckBox = NamedControl<QCheckBox>(this, "AlbumCheckBox");
  AlbumCheckBox->setText(QStringLiteral("Al&bum"));
  AlbumCheckBox->setEnabled(false);
  ReportCheckBox = NamedControl<QCheckBox>(this, "ReportCheckBox");
  ReportCheckBox->setText(QStringLiteral("&Report"));
  OverwriteCheckBox = NamedControl<QCheckBox>(this, "OverwriteCheckBox");
  OverwriteCheckBox->setText(QStringLiteral("Over&write"));

  GoBitBtn = new TGlyphButton(this);
  GoBitBtn->setObjectName(QStringLiteral("GoBitBtn"));
  GoBitBtn->setText(QStringLiteral("&Go!"));
  GoBitBtn->setAutoDefault(false);
  GoBitBtn->setIcon(GoGlyph());
  GoBitBtn->setIconSize({20, 20});
  QFont GoFont = WindowFont();
  GoFont.setPixelSize(24);
  GoFont.setBold(true);
  GoBitBtn->setFont(GoFont);
  GoBitBtn->setEnabled(false);

  OpenDialog = MakeFileDialog(this, "OpenDialog", QFileDialog::AcceptOpen);
  OpenDialog->setWindowTitle(QStringLiteral("Input audio file"));
  SaveDialog = MakeFileDialog(this, "SaveDialog", QFileDialog::AcceptSave);
  SaveDialog->setWindowTitle(QStringLiteral("Output audio file"));
  InputFolderDialog = MakeFolderDialog(this, "InputFolderDialog");
  InputFolderDialog->setWindowTitle(QStringLiteral("Input folder"));
  OutputFolderDialog = MakeFolderDialog(this, "OutputFolderDialog");
  OutputFolderDialog->setWindowTitle(QStringLiteral("Output folder"));

  CmdLineMemo = NamedControl<QPlainTextEdit>(this, "CmdLineMemo");
  CmdLineMemo->setReadOnly(true);
  CmdLineMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  CmdLineMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  CmdLineMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  CmdLineMemo->setTabChangesFocus(true);
  CmdLineMemo->setFocusPolicy(Qt::StrongFocus);

  Bevel = NamedControl<QFrame>(this, "Bevel");
  Bevel->setFrameShape(QFrame::HLine);
  Bevel->setFrameShadow(QFrame::Raised);

  Panel1 = NamedControl<QFrame>(this, "Panel1");
  Panel1->setFrameShape(QFrame::Box);
  Panel1->setFrameShadow(QFrame::Sunken);

  SelectPageControl = NamedControl<QTabWidget>(Panel1, "SelectPageControl");
  SelectPageControl->tabBar()->setStyleSheet(QLatin1String(PageButtonStyle));
  // No frame around the pages: the panel is their frame.
  SelectPageControl->setDocumentMode(true);
  SelectPageControl->setUsesScrollButtons(false);
  SelectPageControl->setElideMode(Qt::ElideNone);
  // A click on a page button takes the focus, so the field being left is checked first.
  SelectPageControl->tabBar()->setFocusPolicy(Qt::StrongFocus);
  SelectPageControl->tabBar()->setExpanding(false);
  ManualTabSheet = new TManualPage(SelectPageControl);
  SelectPageControl->addTab(ManualTabSheet, QStringLiteral("&Manual"));
  AutoTabSheet = new TAutoPage(SelectPageControl);
  SelectPageControl->addTab(AutoTabSheet, QStringLiteral("&Auto"));
  LoudnessTabSheet = new TLoudnessPage(SelectPageControl);
  SelectPageControl->addTab(LoudnessTabSheet, QStringLiteral("&Loudness"));
  SelectPageControl->setCurrentWidget(AutoTabSheet);
}

void TGUIForm::LayOutControls() {
  auto* Paths = new QGridLayout;
  Paths->setSpacing(7);
  Paths->addWidget(InputButton, 0, 0);
  Paths->addWidget(InputEdit, 0, 1);
  Paths->addWidget(OutputButton, 1, 0);
  Paths->addWidget(OutputEdit, 1, 1);
  // The run's boxes under the paths they change.
  auto* Boxes = new QHBoxLayout;
  Boxes->setSpacing(12);
  for (QCheckBox* Box : {FolderCheckBox, AlbumCheckBox, ReportCheckBox, OverwriteCheckBox})
    Boxes->addWidget(Box);
  Boxes->addStretch(1);
  Paths->addLayout(Boxes, 2, 1);
  Paths->setColumnStretch(1, 1);

  auto* PanelLayout = new QVBoxLayout(Panel1);
  PanelLayout->setContentsMargins(8, 8, 8, 8);
  PanelLayout->addWidget(SelectPageControl);

  // The mode panel takes the width the window gains; the type group and Go keep theirs and
  // grow with the panel's height.
  GoBitBtn->setMinimumHeight(81);
  GoBitBtn->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  auto* Settings = new QHBoxLayout;
  Settings->setSpacing(7);
  Settings->addWidget(Panel1, 1);
  Settings->addWidget(TypeRadioGroup);
  Settings->addWidget(GoBitBtn);

  // The preview holds its longest command without scrolling, more when the window is taller.
  const int Frame = CmdLineMemo->frameWidth() + int(CmdLineMemo->document()->documentMargin());
  CmdLineMemo->setMinimumHeight(QFontMetrics(CmdLineMemo->font()).lineSpacing() * PreviewLineCount +
                                2 * Frame);

  auto* Window = new QVBoxLayout(this);
  Window->setContentsMargins(8, 8, 8, 8);
  Window->setSpacing(7);
  Window->addLayout(Paths);
  Window->addLayout(Settings);
  Window->addWidget(Bevel);
  Window->addWidget(CmdLineMemo, 1);
  // The minimum size is settled before the window exists, and the window starts at it in height.
  Window->activate();
  resize(sizeHint().width(), minimumSizeHint().height());
}

void TGUIForm::AnnounceControls() {
  Announce(InputButton, QStringLiteral("Input"),
           QStringLiteral("Opens a dialog to choose the input file, a RIFF WAVE file (or another "
                          "container in loudness mode or with the report), or the input folder "
                          "of a folder run."));
  Announce(OutputButton, QStringLiteral("Output"),
           QStringLiteral("Opens a dialog to choose the output file, or the output folder of a "
                          "folder run."));

  QTabBar* PageButtons = SelectPageControl->tabBar();
  const QString Modes = QStringLiteral(
      "Manual: boost and limit factor, one pass. Auto: target average and maximum level, after a "
      "measuring pass. Loudness: target loudness and true-peak ceiling, from a preset or typed.");
  Announce(SelectPageControl, QStringLiteral("Mode"), Modes);
  // The page buttons are announced by the page that is selected, each button by its page's name.
  for (QWidget* Page :
       std::initializer_list<QWidget*>{ManualTabSheet, AutoTabSheet, LoudnessTabSheet}) {
    const int Index = SelectPageControl->indexOf(Page);
    const QString Name = ShownCaption(SelectPageControl->tabText(Index));
    PageButtons->setAccessibleTabName(Index, Name);
    Announce(Page, Name);
  }

  // The check box stands as the group's title; the group's own caption is not drawn.
  Announce(TypeCheckBox, ShownCaption(TypeCheckBox->text()),
           QStringLiteral("When ticked, the output gets the sample type chosen below it; "
                          "otherwise the type of the input."));
  Announce(TypeRadioGroup, ShownCaption(TypeRadioGroup->title()));
  const QString Types[] = {
      QStringLiteral("32-bit float samples."), QStringLiteral("16-bit integer samples."),
      QStringLiteral("24-bit integer samples."), QStringLiteral("32-bit integer samples.")};
  for (int Index = 0; Index < int(std::size(Types)); ++Index) {
    QRadioButton* Item = TypeRadioGroup->Item(Index);
    Announce(Item, ShownCaption(Item->text()), Types[Index]);
  }

  Announce(FolderCheckBox, ShownCaption(FolderCheckBox->text()),
           QStringLiteral("When ticked, Input and Output name folders: every audio file in the "
                          "input folder is processed, into the output folder under the same "
                          "name."));
  Announce(AlbumCheckBox, ShownCaption(AlbumCheckBox->text()),
           QStringLiteral("With folders only, in automatic or loudness mode: one curve for the "
                          "whole folder, so that the files keep their loudness relative to each "
                          "other."));
  Announce(ReportCheckBox, ShownCaption(ReportCheckBox->text()),
           QStringLiteral("When ticked, the terminal shows the loudness of the input and the "
                          "output after the run."));
  Announce(OverwriteCheckBox, ShownCaption(OverwriteCheckBox->text()),
           QStringLiteral("When ticked, existing output files are replaced without asking; "
                          "otherwise ampcon asks in its terminal."));

  Announce(GoBitBtn, QStringLiteral("Go"),
           QStringLiteral("Starts ampcon with the command line of the preview, in a terminal "
                          "window."));
  Announce(CmdLineMemo, QStringLiteral("Command line preview"),
           QStringLiteral("The ampcon command that Go starts, one argument a line; read only."));
}

// The path fields are named for what they hold: files, or the folders of a folder run.
void TGUIForm::AnnouncePaths(bool Folders) {
  if (Folders) {
    Announce(InputEdit, QStringLiteral("Input folder"),
             QStringLiteral("Path of the folder whose audio files are read."));
    Announce(OutputEdit, QStringLiteral("Output folder"),
             QStringLiteral("Path of the folder the files are written to, under the same names; "
                            "not the input folder."));
    return;
  }
  Announce(InputEdit, QStringLiteral("Input file"),
           QStringLiteral("Path of the audio file to read."));
  Announce(OutputEdit, QStringLiteral("Output file"),
           QStringLiteral("Path of the file to write, in the container its name ends in; not "
                          "the input file."));
}

void TGUIForm::SetTabOrder() {
  // The page control hands its focus on to its page buttons. Tab offers it the focus wherever it
  // stands in the chain, so it must stand before its buttons: after the last control of a page
  // the chain then runs on to InputButton instead of back into the page buttons. Qt moves a
  // widget with a focus proxy only through that proxy, hence the proxy is set aside while the
  // chain is laid.
  QTabBar* PageButtons = SelectPageControl->tabBar();
  SelectPageControl->setFocusProxy(nullptr);
  QWidget* TabOrder[] = {InputButton,
                         OutputButton,
                         InputEdit,
                         OutputEdit,
                         FolderCheckBox,
                         AlbumCheckBox,
                         ReportCheckBox,
                         OverwriteCheckBox,
                         TypeRadioGroup->Item(0),
                         TypeRadioGroup->Item(1),
                         TypeRadioGroup->Item(2),
                         TypeRadioGroup->Item(3),
                         TypeCheckBox,
                         GoBitBtn,
                         CmdLineMemo,
                         SelectPageControl,
                         PageButtons,
                         ManualTabSheet->BoostEdit,
                         ManualTabSheet->LimitEdit,
                         AutoTabSheet->AvgEdit,
                         AutoTabSheet->MaxEdit,
                         LoudnessTabSheet->PresetComboBox,
                         LoudnessTabSheet->TargetEdit,
                         LoudnessTabSheet->CeilingEdit,
                         LoudnessTabSheet->ContainerComboBox,
                         LoudnessTabSheet->DualMonoCheckBox};
  for (std::size_t Index = 1; Index < std::size(TabOrder); ++Index)
    setTabOrder(TabOrder[Index - 1], TabOrder[Index]);
  SelectPageControl->setFocusProxy(PageButtons);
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
  ManualTabSheet->Fill(Settings);
  AutoTabSheet->Fill(Settings);
  LoudnessTabSheet->Fill(Settings);
  Settings.Folder = FolderCheckBox->isChecked();
  Settings.Album = AlbumCheckBox->isChecked();
  Settings.Report = ReportCheckBox->isChecked();
  Settings.Overwrite = OverwriteCheckBox->isChecked();
  Settings.TypeTicked = TypeCheckBox->isChecked();
  Settings.TypeIndex = TypeRadioGroup->ItemIndex();
  return Settings;
}

void TGUIForm::UpdateMemo(QObject*) {
  StoreSettings();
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

// Files or folders: the folder box changed what the two paths name, or the page whether the
// album counts. The album's tick survives for the next run that has one, as the type's item does.
void TGUIForm::RunKindChange(QObject* Sender) {
  const TRunSettings Run = Settings(QString());
  AnnouncePaths(FolderRun(Run));
  AlbumCheckBox->setEnabled(AlbumRun(Run));
  // A folder run's outputs keep their inputs' names, so there is no name to give an ending.
  LoudnessTabSheet->ContainerComboBox->setEnabled(!FolderRun(Run));
  ShowOutputContainer();
  UpdateMemo(Sender);
}

void TGUIForm::ContainerComboBoxChange(QObject*) {
  const int Index = LoudnessTabSheet->ContainerComboBox->currentIndex();
  if (Index <= 0 || Index >= int(std::size(OutputContainers)))
    return;
  const QString Named =
      WithSuffix(OutputEdit->text(), QLatin1String(OutputContainers[Index].Suffix));
  // Without a file name there is nothing to change, and the list says so again. The first entry
  // leaves the list where it is, so that the keyboard can step through it.
  if (Named == OutputEdit->text())
    ShowOutputContainer();
  else
    OutputEdit->setText(Named);
}

// The list shows the container the output's name gives, so that it never tells another.
void TGUIForm::ShowOutputContainer() {
  const bool Folders = FolderCheckBox->isChecked();
  LoudnessTabSheet->ContainerComboBox->setCurrentIndex(
      Folders ? 0 : ContainerOfName(OutputEdit->text()));
}

void TGUIForm::SelectPageControlChange(QObject* Sender) {
  RunKindChange(Sender);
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
  Browse(FolderRun(Settings(QString())) ? *InputFolderDialog : *OpenDialog, *InputEdit);
}

void TGUIForm::OutputButtonClick(QObject*) {
  Browse(FolderRun(Settings(QString())) ? *OutputFolderDialog : *SaveDialog, *OutputEdit);
}

void TGUIForm::GoBitBtnClick(QObject*) {
  // The console program's presence is not tested here: a missing one fails the start.
  const TRunSettings Run = Settings(ConsolePath());
  const QString Fault = PathFault(Run.Input, Run.Output, FolderRun(Run));
  if (!Fault.isEmpty()) {
    Seams_.Messages.ShowMessage(Fault);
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
