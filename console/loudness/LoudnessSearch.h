// The search of loudness mode: the curve's two factors, L x tanh(B x), that give the output a
// target integrated loudness with its true peak under a ceiling.
//
// The search measures nothing itself. It names candidate factors, a round at a time; the caller
// measures the whole output each candidate would write (the curve and the rounding to the output's
// sample type included) and hands the figures back. The search then names the next round, or ends:
// found (the factors to write), out of reach (the loudest output the curve gives under the ceiling,
// wherever in B it lies), or missed (no candidate landed: the nearest one).
//
// How: for a boost B the ceiling fixes the limit, and the output's loudness at the ceiling, A(B),
// is what decides. A is searched over z = asinh((B x InputSamplePeak)^2), which is the same for an
// input and the same input at any other level, runs like B^2 near 0 (where A leaves the plain
// gain's loudness) and like the log of B above 1. A first round spreads candidates over the usual
// range and later rounds extend it upwards while A still rises; a bracket around the target is then
// narrowed by interpolation, each round's candidates spread so that one lands. Where A falls again
// before it reaches the target (drums, a DC offset), its maximum is located before the target is
// called out of reach.
#pragma once

#include "passes/Factors.h"

#include <span>
#include <vector>

namespace ampliva {

// The figures of one candidate's whole output, as measured.
struct TCandidateFigures {
  TFactors Factors;
  double Lufs = 0; // integrated loudness
  double Peak = 0; // the peak the ceiling is kept by, as an amplitude
  // The integrated loudness after the gain that puts Peak at the search's ceiling (the gates
  // judge the scaled blocks).
  double LufsAtCeiling = 0;
  // The amplitude gain after which the integrated loudness is the target (not finite: none).
  double GainToTarget = 0;
};

struct TSearchSetup {
  double Target = 0;          // LUFS
  double Ceiling = 0;         // amplitude at which the search puts the peak
  double PeakLimit = 0;       // amplitude that a kept output's peak may not pass (above Ceiling)
  double Aim = 0.02;          // LU: what a found output lies off the target at most, normally
  double Tolerance = 0.05;    // LU: what it may lie off when nothing closer exists
  double InputPeak = 0;       // the input's peak as the ceiling counts it (amplitude)
  double InputSamplePeak = 0; // the input's largest sample magnitude
  double PlainAtCeiling = 0;  // the loudness of a plain gain that puts InputPeak at Ceiling
  TFactors Plain;             // the plain gain that lands on the target (the curve's linear end)
  // The output's rounding moves loudness and peak by nothing that counts: a measured candidate's
  // figures after a gain are then the figures of that gain, and need not be measured again.
  bool Predictable = true;
  // The output can be written again (a regular file): where two measured candidates close around
  // the target, the answer between them may be written without a round of its own, as its write is
  // measured and a miss written once more.
  bool Rewritable = false;
  unsigned RoundSize = 2; // candidates measured at once (the cores); a round names a multiple
  // How often the input's sample magnitudes fall at each level (amplitude, count), from a part of
  // the input: a first guess where the target lies, so that the first round can bracket it. Only
  // the choice of the first candidates rests on it; without it they spread over the usual range.
  std::vector<std::pair<double, double>> Levels;
};

class TLoudnessSearch {
public:
  enum class TState { Measure, Found, OutOfReach, Missed };

  explicit TLoudnessSearch(const TSearchSetup& Setup);

  TState State() const { return State_; }
  // Measure: the candidates of the round.
  const std::vector<TFactors>& Candidates() const { return Candidates_; }
  // The figures of Candidates(), in their order: the next round, or the end.
  void Take(std::span<const TCandidateFigures> Round);
  // Found: the factors to write.
  TFactors Answer() const { return Answer_; }
  // OutOfReach: the loudest output under the ceiling, rounded down to 0.01 LU (a target of it is
  // reached).
  double Loudest() const { return Loudest_; }
  // Missed (and after any round): the measured candidate nearest the target under the limit.
  const TCandidateFigures& Closest() const { return Closest_; }
  // Candidates measured so far.
  unsigned Measured() const { return Measured_; }

private:
  struct TPoint {
    double Z, A;   // position and loudness at the ceiling
    double LogRho; // log of the unit peak over tanh(B x InputPeak): the limit's predictor
    TCandidateFigures Figures;
  };

  double ZOf(double Boost) const;
  float BoostOf(double Z) const;
  // The limit that should put a boost's peak at the ceiling, from the points measured nearby.
  float LimitFor(float Boost, double Z) const;
  TFactors Candidate(double Z) const;
  void Measure(std::vector<TFactors> Candidates);
  bool Accept(const TCandidateFigures& F);
  void NextOuter();
  void NextScan();
  void StartScan(const TCandidateFigures& Around);
  void Finish(TState State);

  TSearchSetup Setup_;
  TState State_ = TState::Measure;
  std::vector<TFactors> Candidates_;
  TFactors Answer_;
  double Loudest_ = 0;
  TCandidateFigures Closest_;
  bool HaveClosest_ = false;
  unsigned Measured_ = 0;
  unsigned Rounds_ = 0;
  std::vector<TPoint> Points_; // sorted by Z; the plain gain's end at Z = 0 first
  // The limit scan at one boost (output rounding that counts): the measured limits there.
  bool Scanning_ = false;
  float ScanBoost_ = 0;
  std::vector<TCandidateFigures> Scan_;
  unsigned ScanMoves_ = 0;
};

} // namespace ampliva
