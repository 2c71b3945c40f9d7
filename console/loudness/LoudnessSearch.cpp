// The search of loudness mode over measured candidates; see LoudnessSearch.h.
#include "loudness/LoudnessSearch.h"

#include "Loudness.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ampliva {

namespace {

// Above this the curve is a sign: B x InputSamplePeak = 10^4 saturates everything 80 dB below the
// input's peak, and B x x stays far from any float's end.
const double ZCap = std::asinh(1e8);
// The first round: B x InputSamplePeak of 0.7 to 5.6, where most targets lie.
constexpr double UsualBoosts[] = {0.7, 1.4, 2.8, 5.6};
// A found output's peak may lie this far (LU, dB) below the ceiling: a little more bend than
// needed, instead of another round.
constexpr double Slack = 0.1;
constexpr unsigned MaxRounds = 16;
// The maximum of A counts as located when its neighbours lie this close, in z or in A.
constexpr double LocatedZ = 0.02, LocatedLu = 0.005;
// Two measured candidates this close (LU) around the target: the answer between them is
// interpolated without a round of its own where the output can be written again.
constexpr double CloseLu = 0.8;
// ... and aimed this much (LU) above the target at the ceiling, then lowered by the same gain,
// so that an estimate a little low still lands under the ceiling.
constexpr double CloseAimLu = 0.03;

// The value at X of the parabola through three points.
double Parabola(double X, const double (&Xs)[3], const double (&Ys)[3]) {
  double Sum = 0;
  for (int I = 0; I < 3; ++I) {
    double Term = Ys[I];
    for (int J = 0; J < 3; ++J)
      if (J != I)
        Term *= (X - Xs[J]) / (Xs[I] - Xs[J]);
    Sum += Term;
  }
  return Sum;
}

// The first round's boosts, as B x InputSamplePeak. From the input's levels, the loudness at the
// ceiling that a boost would give if loudness followed the samples' mean square and the peak the
// curve of the input's peak (no weighting, no gates, no overshoot): two candidates a little either
// side of where that guess meets the target's window. Else, or where the guess never reaches it,
// the usual range.
std::vector<double> FirstBoosts(const TSearchSetup& S) {
  const std::vector<double> Usual(std::begin(UsualBoosts), std::end(UsualBoosts));
  double Linear = 0;
  for (const auto& [Level, Count] : S.Levels)
    Linear += Count * Level * Level;
  if (!(Linear > 0) || !(S.InputSamplePeak > 0))
    return Usual;
  const double PeakRatio = S.InputPeak / S.InputSamplePeak;
  const auto Guess = [&](double Beta) {
    double Bent = 0;
    for (const auto& [Level, Count] : S.Levels) {
      const double Y = std::tanh(Beta * Level / S.InputSamplePeak);
      Bent += Count * Y * Y;
    }
    // The plain gain's loudness, moved by the mean square of the bent samples over that of the
    // input's (at the input's sample peak), and by the peak's fall under the bend.
    return S.PlainAtCeiling +
           10 * std::log10(Bent * S.InputSamplePeak * S.InputSamplePeak / Linear) +
           20 * std::log10(PeakRatio / std::tanh(Beta * PeakRatio));
  };
  const double Goal = S.Target + Slack / 2;
  for (double Beta = 0.05; Beta < 1e4; Beta *= 1.02)
    if (Guess(Beta) >= Goal) {
      // Close either side: the guess is within a few per cent where the bend is moderate.
      std::vector<double> Two{Beta / 1.06, Beta * 1.06};
      for (unsigned K = 2; K < S.RoundSize; ++K)
        Two.push_back(Beta * std::pow(1.06, K % 2 ? K : -static_cast<double>(K)));
      return Two;
    }
  return Usual;
}

} // namespace

TLoudnessSearch::TLoudnessSearch(const TSearchSetup& Setup) : Setup_(Setup) {
  if (Setup_.RoundSize == 0)
    Setup_.RoundSize = 1;
  // The plain gain's end of the curve: z = 0, the peak ratio 1.
  TCandidateFigures Plain;
  Plain.Factors = Setup_.Plain;
  Plain.LufsAtCeiling = Setup_.PlainAtCeiling;
  Points_.push_back({0.0, Setup_.PlainAtCeiling, 0.0, Plain});
  if (Setup_.Target <= Setup_.PlainAtCeiling + Setup_.Aim) {
    // A plain gain reaches the target (or lies within Aim of it at the ceiling).
    if (Setup_.Predictable) {
      Answer_ = Setup_.Plain;
      Finish(TState::Found);
      return;
    }
    Plain.Lufs = std::min(Setup_.Target, Setup_.PlainAtCeiling);
    Plain.Peak = Setup_.Ceiling;
    Plain.GainToTarget = 1;
    StartScan(Plain);
    return;
  }
  std::vector<TFactors> First;
  for (double Beta : FirstBoosts(Setup_))
    First.push_back(Candidate(std::asinh(Beta * Beta)));
  Measure(std::move(First));
}

double TLoudnessSearch::ZOf(double Boost) const {
  const double Beta = Boost * Setup_.InputSamplePeak;
  return std::asinh(Beta * Beta);
}

float TLoudnessSearch::BoostOf(double Z) const {
  return static_cast<float>(std::sqrt(std::sinh(Z)) / Setup_.InputSamplePeak);
}

float TLoudnessSearch::LimitFor(float Boost, double Z) const {
  // The unit peak over tanh(B x InputPeak), interpolated in z between the points measured around
  // Z (1 at the plain end), kept at the last point's above them.
  double LogRho = Points_.back().LogRho;
  for (std::size_t I = 1; I < Points_.size(); ++I)
    if (Z <= Points_[I].Z) {
      const TPoint& A = Points_[I - 1];
      const TPoint& B = Points_[I];
      LogRho = A.LogRho + (B.LogRho - A.LogRho) * (Z - A.Z) / (B.Z - A.Z);
      break;
    }
  const double Unit = std::exp(LogRho) * std::tanh(Boost * Setup_.InputPeak);
  // The sample peak is known exactly: the limit never takes a sample past the ceiling.
  const double Limit =
      std::min(Setup_.Ceiling / Unit, Setup_.Ceiling / std::tanh(Boost * Setup_.InputSamplePeak));
  return static_cast<float>(Limit);
}

TFactors TLoudnessSearch::Candidate(double Z) const {
  const float Boost = BoostOf(std::clamp(Z, 1e-12, ZCap));
  return {Boost, LimitFor(Boost, ZOf(Boost))};
}

void TLoudnessSearch::Measure(std::vector<TFactors> Candidates) {
  if (++Rounds_ > MaxRounds) {
    Finish(TState::Missed);
    return;
  }
  Candidates_ = std::move(Candidates);
  State_ = TState::Measure;
}

void TLoudnessSearch::Finish(TState State) {
  Candidates_.clear();
  // Out of rounds: the nearest candidate still counts where it lies within the tolerance.
  if (State == TState::Missed && HaveClosest_ &&
      std::fabs(Closest_.Lufs - Setup_.Target) <= Setup_.Tolerance) {
    Answer_ = Closest_.Factors;
    State = TState::Found;
  }
  State_ = State;
}

bool TLoudnessSearch::Accept(const TCandidateFigures& F) {
  const double T = Setup_.Target;
  const bool Under = F.Peak <= Setup_.PeakLimit;
  if (Under && (!HaveClosest_ || std::fabs(F.Lufs - T) < std::fabs(Closest_.Lufs - T))) {
    Closest_ = F;
    HaveClosest_ = true;
  }
  if (!HaveClosest_ && (Closest_.Peak == 0 || F.Peak < Closest_.Peak))
    Closest_ = F;
  // As measured.
  if (Under && std::fabs(F.Lufs - T) <= Setup_.Aim) {
    Answer_ = F.Factors;
    return true;
  }
  // After a gain: its figures are those of the gain where the rounding does not count.
  if (!Setup_.Predictable || !(F.Peak > 0))
    return false;
  const double A = F.LufsAtCeiling;
  if (!(A >= T - Setup_.Aim && A <= T + Slack))
    return false;
  const double Gain =
      A >= T && std::isfinite(F.GainToTarget) ? F.GainToTarget : Setup_.Ceiling / F.Peak;
  if (!(Gain > 0) || Gain * F.Peak > Setup_.Ceiling * (1 + 1e-9))
    return false;
  Answer_ = {F.Factors.Boost, static_cast<float>(F.Factors.Limit * Gain)};
  return true;
}

void TLoudnessSearch::Take(std::span<const TCandidateFigures> Round) {
  Measured_ += static_cast<unsigned>(Round.size());
  // Each candidate as it stands; the nearest acceptable one wins.
  bool Found = false;
  TFactors Best;
  double BestOff = std::numeric_limits<double>::infinity();
  for (const TCandidateFigures& F : Round)
    if (Accept(F)) {
      // Among several, the least bend that lands.
      const double Off = F.Factors.Boost;
      if (!Found || Off < BestOff) {
        Best = Answer_;
        BestOff = Off;
      }
      Found = true;
    }
  if (Found) {
    Answer_ = Best;
    Finish(TState::Found);
    return;
  }
  if (Scanning_) {
    for (const TCandidateFigures& F : Round)
      Scan_.push_back(F);
    NextScan();
    return;
  }
  for (const TCandidateFigures& F : Round) {
    if (!(F.Peak > 0) || !std::isfinite(F.LufsAtCeiling))
      continue; // silence in, silence out: nothing to learn
    const double Z = ZOf(F.Factors.Boost);
    const double Unit = F.Peak / F.Factors.Limit;
    const double Rho = Unit / std::tanh(F.Factors.Boost * Setup_.InputPeak);
    TPoint P{Z, F.LufsAtCeiling, std::log(Rho), F};
    const auto At = std::lower_bound(Points_.begin() + 1, Points_.end(), Z,
                                     [](const TPoint& Q, double V) { return Q.Z < V; });
    if (At != Points_.end() && At->Z == Z)
      *At = P;
    else
      Points_.insert(At, P);
  }
  NextOuter();
}

void TLoudnessSearch::NextOuter() {
  const double T = Setup_.Target;
  const std::size_t N = Points_.size();
  // The first point at or above the target: the target lies between it and the one before.
  std::size_t Above = N;
  for (std::size_t I = 1; I < N; ++I)
    if (Points_[I].A >= T) {
      Above = I;
      break;
    }
  if (Above < N) {
    const TPoint& Lo = Points_[Above - 1];
    const TPoint& Hi = Points_[Above];
    // Output rounding that counts: near enough, the limits are scanned at this boost.
    if (!Setup_.Predictable && Hi.A <= T + Slack) {
      StartScan(Hi.Figures);
      return;
    }
    if (!Setup_.Predictable && Lo.A >= T - Setup_.Tolerance && Above > 1) {
      StartScan(Lo.Figures);
      return;
    }
    const double Width = Hi.Z - Lo.Z;
    if (Setup_.Rewritable && Setup_.Predictable && Above > 1 && Hi.A - Lo.A <= CloseLu &&
        Width > 0) {
      // Close around the target: the line between them, a little above the target at the
      // ceiling, the limit lowered by as much.
      const double Z = Lo.Z + (T + CloseAimLu - Lo.A) / (Hi.A - Lo.A) * Width;
      const float Boost = BoostOf(std::clamp(Z, Lo.Z, Hi.Z));
      Answer_ = {Boost,
                 static_cast<float>(LimitFor(Boost, ZOf(Boost)) * DbToAmplitude(-CloseAimLu))};
      Finish(TState::Found);
      return;
    }
    if (Width < 1e-9 * (1 + Hi.Z)) {
      // A step in A across the target: the nearer side, as near as the rounding allows.
      if (!Setup_.Predictable)
        StartScan(Hi.Figures);
      else
        Finish(TState::Missed);
      return;
    }
    // The estimate: a parabola through the bracket and its nearer neighbour where it rises
    // through the bracket, else the line. Each lane aims at its own share of the window above the
    // target, so that one lands where the estimate is near.
    const auto Estimate = [&](double Goal) {
      double Low = Lo.Z, High = Hi.Z;
      const double Line = Lo.Z + (Goal - Lo.A) / (Hi.A - Lo.A) * Width;
      std::size_t Third = N;
      if (Above + 1 < N)
        Third = Above + 1;
      else if (Above >= 2)
        Third = Above - 2;
      if (Third == N)
        return Line;
      const double Xs[3] = {Lo.Z, Hi.Z, Points_[Third].Z};
      const double Ys[3] = {Lo.A, Hi.A, Points_[Third].A};
      for (int I = 1; I <= 8; ++I)
        if (Parabola(Lo.Z + Width * I / 8, Xs, Ys) < Parabola(Lo.Z + Width * (I - 1) / 8, Xs, Ys))
          return Line; // the parabola folds inside the bracket: it says nothing the line does not
      if (!(Parabola(Low, Xs, Ys) <= Goal && Parabola(High, Xs, Ys) >= Goal))
        return Line;
      for (int Step = 0; Step < 60; ++Step) {
        const double Middle = (Low + High) / 2;
        (Parabola(Middle, Xs, Ys) < Goal ? Low : High) = Middle;
      }
      return High;
    };
    // One lane at the middle of the window [T, T + Slack]; the next one to the side where the
    // line says the estimate errs, by that difference, so that the two bracket the target closely
    // where the estimate misses; further lanes spread over the window.
    const double Middle = T + Slack / 2;
    const double Best = Estimate(Middle);
    const double Line = Lo.Z + (Middle - Lo.A) / (Hi.A - Lo.A) * Width;
    const double Spread = std::max(std::fabs(Line - Best), Width * 0.02);
    std::vector<double> Zs{Best, Line >= Best ? Best + Spread : Best - Spread};
    for (unsigned K = 2; K < Setup_.RoundSize; ++K)
      Zs.push_back(Estimate(T + Slack * (K - 1.5) / (Setup_.RoundSize - 2)));
    const double Inner = Width * 1e-3;
    std::vector<TFactors> Next;
    for (double Z : Zs)
      Next.push_back(Candidate(std::clamp(Z, Lo.Z + Inner, Hi.Z - Inner)));
    Measure(std::move(Next));
    return;
  }

  // Nothing reaches the target yet: the loudest point so far.
  std::size_t Max = 0;
  for (std::size_t I = 1; I < N; ++I)
    if (Points_[I].A > Points_[Max].A)
      Max = I;
  const TPoint& M = Points_[Max];
  if (Max + 1 == N && M.Z < ZCap - 1e-3 && N >= 3 && Points_[N - 2].A < M.A) {
    // Still rising at the top, past two measured points: where their line meets the target, and
    // a little beyond, so that the two likely close around it.
    const TPoint& Before = Points_[N - 2];
    const double Slope = (M.A - Before.A) / (M.Z - Before.Z);
    const double Z = std::clamp(M.Z + (T + Slack / 2 - M.A) / Slope, M.Z + 0.05, M.Z + 3.0);
    const double Beyond = std::max(0.1 * (Z - M.Z), 0.05);
    std::vector<TFactors> Next{Candidate(std::min(Z, ZCap))};
    if (Z < ZCap)
      Next.push_back(Candidate(std::min(Z + Beyond, ZCap)));
    Measure(std::move(Next));
    return;
  }
  if (Max + 1 == N && M.Z < ZCap - 1e-3) {
    // Still rising at the top: further up, twice the boost a lane.
    std::vector<TFactors> Next;
    for (unsigned K = 1; K <= 2 * std::max(1u, Setup_.RoundSize); ++K) {
      const double Z = std::min(ZCap, M.Z + 1.4 * K);
      Next.push_back(Candidate(Z));
      if (Z >= ZCap)
        break;
    }
    Measure(std::move(Next));
    return;
  }
  // A maximum inside: located when its neighbours lie close to it.
  const double LoZ = Max > 0 ? Points_[Max - 1].Z : M.Z;
  const double HiZ = Max + 1 < N ? Points_[Max + 1].Z : M.Z;
  const double LoA = Max > 0 ? Points_[Max - 1].A : -std::numeric_limits<double>::infinity();
  const double HiA = Max + 1 < N ? Points_[Max + 1].A : -std::numeric_limits<double>::infinity();
  const bool Located = HiZ - LoZ < LocatedZ || M.A - std::max(LoA, HiA) < LocatedLu;
  if (Located) {
    if (M.A >= T - Setup_.Tolerance) {
      // Within the tolerance below the target: the loudest point itself, at the ceiling.
      if (Setup_.Predictable) {
        Answer_ = Max == 0 ? Setup_.Plain
                           : TFactors{M.Figures.Factors.Boost,
                                      static_cast<float>(M.Figures.Factors.Limit * Setup_.Ceiling /
                                                         M.Figures.Peak)};
        Finish(TState::Found);
      } else {
        StartScan(M.Figures);
      }
      return;
    }
    Loudest_ = std::floor(M.A * 100) / 100;
    Finish(TState::OutOfReach);
    return;
  }
  // Halve the distance to each neighbour.
  std::vector<TFactors> Next;
  const unsigned Side = std::max(1u, Setup_.RoundSize / 2);
  for (unsigned K = 1; K <= Side; ++K) {
    const double F = static_cast<double>(K) / (Side + 1);
    if (Max > 0)
      Next.push_back(Candidate(M.Z - (M.Z - LoZ) * F));
    if (Max + 1 < N)
      Next.push_back(Candidate(M.Z + (HiZ - M.Z) * F));
  }
  Measure(std::move(Next));
}

void TLoudnessSearch::StartScan(const TCandidateFigures& Around) {
  Scanning_ = true;
  ScanBoost_ = Around.Factors.Boost;
  Scan_.clear();
  // The limit that the figures after a gain predict: the target, or the ceiling where the target
  // lies above it.
  double Gain = std::isfinite(Around.GainToTarget) && Around.GainToTarget > 0
                    ? Around.GainToTarget
                    : Setup_.Ceiling / Around.Peak;
  if (Around.Peak > 0)
    Gain = std::min(Gain, Setup_.Ceiling / Around.Peak);
  const double Centre = Around.Factors.Limit * Gain;
  std::vector<TFactors> Next;
  const unsigned Count = 2 * std::max(1u, Setup_.RoundSize);
  for (unsigned K = 0; K < Count; ++K) {
    // -0.03 .. +0.03 dB around the prediction.
    const double Step = Count > 1 ? -0.03 + 0.06 * K / (Count - 1) : 0.0;
    Next.push_back({ScanBoost_, static_cast<float>(Centre * DbToAmplitude(Step))});
  }
  Measure(std::move(Next));
}

void TLoudnessSearch::NextScan() {
  const double T = Setup_.Target;
  // The steps of coarse codes rarely put a limit within Aim: after one scan, the nearest output
  // within the tolerance is taken.
  if (HaveClosest_ && std::fabs(Closest_.Lufs - T) <= Setup_.Tolerance) {
    Answer_ = Closest_.Factors;
    Finish(TState::Found);
    return;
  }
  // The limits measured at this boost, lowest first: the loudness rises with the limit.
  std::vector<TCandidateFigures> At;
  for (const TCandidateFigures& F : Scan_)
    if (F.Factors.Boost == ScanBoost_)
      At.push_back(F);
  std::sort(At.begin(), At.end(), [](const TCandidateFigures& A, const TCandidateFigures& B) {
    return A.Factors.Limit < B.Factors.Limit;
  });
  if (At.empty()) {
    Finish(TState::Missed);
    return;
  }
  // The top limit that keeps the peak under the peak limit, from the unit peak at this boost.
  double UnitPeak = 0;
  for (const TCandidateFigures& F : At)
    UnitPeak = std::max(UnitPeak, F.Peak / F.Factors.Limit);
  const double Top = UnitPeak > 0 ? Setup_.PeakLimit / UnitPeak * (1 - 1e-6) : 0;
  // The bracket of the target among them.
  const TCandidateFigures* Lo = nullptr;
  const TCandidateFigures* Hi = nullptr;
  for (const TCandidateFigures& F : At) {
    if (F.Lufs < T)
      Lo = &F;
    else if (!Hi)
      Hi = &F;
  }
  const unsigned Count = std::max(2u, Setup_.RoundSize);
  double From = 0, To = 0;
  if (!Hi) {
    // Every limit short of the target: higher ones, up to what the peak allows.
    From = At.back().Factors.Limit;
    To = std::min(From * DbToAmplitude(0.15), Top);
  } else if (!Lo) {
    // Every limit past the target: lower ones.
    To = At.front().Factors.Limit;
    From = To * DbToAmplitude(-0.15);
  } else {
    // Between the two, where they are not one step apart.
    From = Lo->Factors.Limit;
    To = std::min<double>(Hi->Factors.Limit, Top);
  }
  std::vector<TFactors> Next;
  if (To > From * (1 + 1e-4))
    for (unsigned K = 1; K <= Count; ++K) {
      // Past the ends where the bracket is open, inside it otherwise.
      const double F = Lo && Hi ? static_cast<double>(K) / (Count + 1)
                       : Hi     ? static_cast<double>(K - 1) / Count
                                : static_cast<double>(K) / Count;
      const auto L = static_cast<float>(From + (To - From) * F);
      if (std::none_of(At.begin(), At.end(),
                       [L](const TCandidateFigures& G) { return G.Factors.Limit == L; }))
        Next.push_back({ScanBoost_, L});
    }
  if (!Next.empty()) {
    Measure(std::move(Next));
    return;
  }
  // A step across the target at this boost (or none reaches it under the peak limit): another
  // boost lays the codes' steps elsewhere. The curve must bend for that: from the plain gain's
  // boost to a slight bend, else a few per cent either way, keeping the output's sample peak.
  if (++ScanMoves_ > 6) {
    Finish(TState::Missed);
    return;
  }
  const TCandidateFigures& Base = Lo ? *Lo : At.front();
  const double Beta = ScanBoost_ * Setup_.InputSamplePeak;
  static constexpr double Moves[] = {1.06, 0.94, 1.12, 0.88, 1.2, 0.8};
  double NewBeta = Beta < 0.1 ? 0.1 * (1 << ScanMoves_) : Beta * Moves[(ScanMoves_ - 1) % 6];
  if (!Hi)
    NewBeta = std::max(NewBeta, Beta * (1 + 0.1 * ScanMoves_)); // short of the target: more bend
  const float Boost = static_cast<float>(NewBeta / Setup_.InputSamplePeak);
  const double SamplePeak = Base.Factors.Limit * std::tanh(ScanBoost_ * Setup_.InputSamplePeak);
  TCandidateFigures Moved = Base;
  Moved.Factors = {Boost,
                   static_cast<float>(SamplePeak / std::tanh(Boost * Setup_.InputSamplePeak))};
  Moved.GainToTarget = DbToAmplitude(T - Base.Lufs);
  Moved.Peak = Base.Peak;
  StartScan(Moved);
}

} // namespace ampliva
