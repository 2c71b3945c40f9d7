// Folder runs (FolderRun.h).
#include "folder/FolderRun.h"

#include "folder/Album.h"
#include "folder/FolderSet.h"
#include "folder/SetFiles.h"
#include "folder/SetProgress.h"
#include "job/Job.h"

namespace ampliva {

// Opens the folders, lists the files and settles the questions for the whole set before a worker
// starts. An album then goes to RunAlbum; otherwise each file runs as a job of its own.
int RunFolder(TRunState& S, TErrorPause Pause) {
  TFolderSet Folders =
      OpenFolders(S.ParamList.Value("f"), S.ParamList.Value("o"), S.Command.DryRun);
  std::vector<TFileResult> Files = ListFiles(Folders);
  if (!S.Command.DryRun) // a dry run replaces nothing
    AskForTheSet(S, Folders, Files);
  if (S.Command.Kind == TRunKind::Album)
    return RunAlbum(S, Folders, Files, Pause);

  TSetProgress Progress(Files, S.Command.Manual() ? 1 : 2);
  OnWorkers(
      EveryFile(Files),
      [&](std::size_t I) {
        // Local to the worker's call, so a file's state ends with its job, where RunAlbum keeps
        // the states for its later passes.
        std::unique_ptr<TRunState> Run;
        Guarded(Run, Files[I], [&] {
          Run = FileRun(S, Folders, Files[I], Progress.Counter());
          RunJob(*Run);
          Keep(*Run, Files[I]);
        });
      },
      Progress, true);
  Progress.Finish();
  // No album figures exist here, hence the null pointer.
  return Summarise(S, Files, nullptr, Progress.Failed(), Pause);
}

} // namespace ampliva
