// The number grammar of the fields, the range messages and the error box's full stop.
#include "NumberFieldChecks.h"

#include <QTest>
#include <limits>

using namespace ampwin;

// Each check is a pair of slots: Qt Test calls the one ending in _data first to build a table,
// then runs its partner once per row. Input text, expected result and error position sit in the
// rows, so a new case needs a new row only. The rows share no state.
class TestNumberText : public QObject {
  Q_OBJECT
private slots:
  void conversion_data();
  void conversion();
  void rangeMessages_data();
  void rangeMessages();
  void errorBoxText_data();
  void errorBoxText();
};

// An errorPos of 0 means the whole text was accepted. Otherwise it is the 1-based place of the
// first character that does not fit, or the length plus one when the text ends too early: "1e"
// gives 3. The value is then what was read before that place, so "1.5x" gives 1.5 with position 4.
void TestNumberText::conversion_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<double>("value");
  QTest::addColumn<int>("errorPos");
  const double Inf = std::numeric_limits<double>::infinity();
  QTest::newRow("integer") << "5" << 5.0 << 0;
  QTest::newRow("leading blanks") << "  5" << 5.0 << 0;
  QTest::newRow("trailing blank") << "5 " << 5.0 << 2;
  QTest::newRow("plus point") << "+.5" << 0.5 << 0;
  QTest::newRow("negative fraction") << "-0.5" << -0.5 << 0;
  QTest::newRow("exponent") << "1e1" << 10.0 << 0;
  QTest::newRow("signed exponent") << "-.5E+1" << -5.0 << 0;
  QTest::newRow("lone point") << "." << 0.0 << 0;
  QTest::newRow("trailing point") << "3." << 3.0 << 0;
  QTest::newRow("empty") << "" << 0.0 << 1;
  QTest::newRow("blanks only") << "   " << 0.0 << 4;
  QTest::newRow("lone sign") << "-" << 0.0 << 2;
  QTest::newRow("exponent without digits") << "1e" << 1.0 << 3;
  QTest::newRow("exponent sign without digits") << "2e-" << 2.0 << 4;
  QTest::newRow("exponent followed by junk") << "2ex" << 2.0 << 3;
  QTest::newRow("comma") << "0,95" << 0.0 << 2;
  QTest::newRow("junk after fraction") << "1.5x" << 1.5 << 4;
  QTest::newRow("letters") << "abc" << 0.0 << 1;
  QTest::newRow("sign then blank") << "- 5" << 0.0 << 2;
  QTest::newRow("tab is no blank") << "\t5" << 0.0 << 1;
  QTest::newRow("beyond double") << "1e400" << Inf << 0;
  QTest::newRow("below double") << "1e-400" << 0.0 << 0;
}

void TestNumberText::conversion() {
  QFETCH(QString, text);
  QFETCH(double, value);
  QFETCH(int, errorPos);
  const TConversion Result = ConvertNumberText(text);
  QCOMPARE(Result.ErrorPos, errorPos);
  QCOMPARE(Result.Value, value);
}

// The range column is an index into the array in rangeMessages(), so reordering that array changes
// what each row tests.
void TestNumberText::rangeMessages_data() {
  QTest::addColumn<int>("range");
  QTest::addColumn<QChar>("point");
  QTest::addColumn<QString>("message");
  QTest::newRow("boost enter") << 0 << QChar('.') << "Value not in range 1..10";
  QTest::newRow("boost") << 1 << QChar('.') << "Value not in range [1; 10]";
  QTest::newRow("limit") << 2 << QChar('.') << "Value not in range [0.5; 1]";
  QTest::newRow("limit, comma locale") << 2 << QChar(',') << "Value not in range [0,5; 1]";
  QTest::newRow("avg") << 3 << QChar('.') << "Value not in range [-12; -3]";
  QTest::newRow("max") << 4 << QChar('.') << "Value not in range [-3; 0]";
}

void TestNumberText::rangeMessages() {
  QFETCH(int, range);
  QFETCH(QChar, point);
  QFETCH(QString, message);
  const TFieldRange Ranges[] = {BoostEnterRange, BoostRange, LimitRange, AvgRange, MaxRange};
  QCOMPARE(RangeMessage(Ranges[range], point), message);
}

// The rows fix the boundary: '-' (45) and '.' (46) get no stop, while '/' (47), digits and ']' do.
// Empty text stays empty.
void TestNumberText::errorBoxText_data() {
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("shown");
  QTest::newRow("bracket") << "Value not in range [1; 10]"
                           << "Value not in range [1; 10].";
  QTest::newRow("digit") << "Value not in range 1..10"
                         << "Value not in range 1..10.";
  QTest::newRow("full stop") << "Done."
                             << "Done.";
  QTest::newRow("below full stop") << "a-"
                                   << "a-";
  QTest::newRow("slash") << "a/"
                         << "a/.";
  QTest::newRow("empty") << ""
                         << "";
}

void TestNumberText::errorBoxText() {
  QFETCH(QString, message);
  QFETCH(QString, shown);
  QCOMPARE(ErrorBoxText(message), shown);
}

// No application object is created, so the functions tested here have to work without one.
QTEST_APPLESS_MAIN(TestNumberText)
#include "tst_number_text.moc"
