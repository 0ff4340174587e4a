#!/usr/bin/env bash
# The Task Scheduler task of the Windows ZIP against tests/task_scheduler.xsd, the elements
# of the documented schema that the task uses; then the same task with a trigger's Enabled after its
# StartBoundary, as the file once had it, which the schema must refuse.
#   bash tests/task_file_check.sh SOURCE_DIR [TASK_FILE]
set -u
source_dir=$1
task=${2:-$source_dir/contrib/windows/kestravo-task.xml}
schema=$source_dir/tests/task_scheduler.xsd
command -v xmllint >/dev/null || { echo "xmllint is not installed (libxml2-utils)"; exit 77; }
xmllint --noout --schema "$schema" "$task" || { echo "FAIL: $task does not follow the schema"; exit 1; }

work=$(mktemp -d -t kestravo-task-XXXXXX)
trap 'rm -rf "$work"' EXIT
tr -d '\r' <"$task" | awk '/<Enabled>/ && !moved { held = $0; next }
                           /<StartBoundary>/ && held != "" && !moved { print; print held; moved = 1; next }
                           { print }' >"$work/out-of-order.xml"
cmp -s <(tr -d '\r' <"$task") "$work/out-of-order.xml" && { echo "FAIL: no trigger Enabled to move"; exit 1; }
if xmllint --noout --schema "$schema" "$work/out-of-order.xml" 2>/dev/null; then
  echo "FAIL: the schema takes a trigger whose Enabled follows its StartBoundary"
  exit 1
fi
echo "the task follows the Task Scheduler schema"
