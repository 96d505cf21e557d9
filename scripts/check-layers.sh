#!/usr/bin/env bash
# Fails when a source file reaches up or across the layers: every folder of src/ may include
# only the folders listed for it below, and QML files may import only the modules listed.
# Usage: check-layers.sh [source-root]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

# folder -> the include roots (and QML modules) it may use, its own among them.
declare -A includes=(
  [core]="core"
  [study]="study core platform"
  [platform]="platform core"
  [ui]="ui platform core"
  [popup]="popup ui platform core study"
  [windows]="windows ui platform core study"
  [app]="app popup windows ui platform study core"
)
declare -A imports=(
  [ui]="Ui"
  [popup]="Popup Ui"
  [windows]="Windows Ui"
  [app]="Settings Ui"
)

status=0
for layer in "${!includes[@]}"; do
  [ -d "src/$layer" ] || continue
  allowed=" ${includes[$layer]} "
  while IFS=: read -r file line target; do
    top=${target%%/*}
    if [[ "$allowed" != *" $top "* ]]; then
      echo "layer violation: $file:$line includes \"$target\" ($layer may include: ${includes[$layer]})"
      status=1
    fi
  done < <(grep -rnoE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z]+/[^"]+"' \
             --include='*.h' --include='*.cpp' "src/$layer" \
           | sed -E 's/^([^:]+):([0-9]+):.*"([^"]+)"/\1:\2:\3/')
done

# The service stands apart from the application: it includes nothing of src/.
while IFS= read -r hit; do
  echo "layer violation: $hit (server/ includes nothing of src/)"
  status=1
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"(core|study|platform|ui|popup|windows|app)/' \
           --include='*.h' --include='*.cpp' server || true)

for layer in "${!imports[@]}"; do
  [ -d "src/$layer" ] || continue
  allowed=" ${imports[$layer]} "
  while IFS=: read -r file line module; do
    if [[ "$allowed" != *" $module "* ]]; then
      echo "layer violation: $file:$line imports Vesko.$module ($layer may import: ${imports[$layer]})"
      status=1
    fi
  done < <(grep -rnoE '^[[:space:]]*import[[:space:]]+Vesko\.[A-Za-z]+' --include='*.qml' "src/$layer" \
           | sed -E 's/^([^:]+):([0-9]+):.*Vesko\.([A-Za-z]+)/\1:\2:\3/')
done

# A folder of src/ that the table does not know is a layer nobody placed.
for dir in src/*/; do
  layer=$(basename "$dir")
  if [ -z "${includes[$layer]+x}" ]; then
    echo "layer violation: src/$layer is not in the layer table of $(basename "$0")"
    status=1
  fi
done

[ $status -eq 0 ] && echo "layers: ok"
exit $status
