#!/bin/sh
# Installs a driver into ./bin beside recorders under every outside tool's name, and makes the
# temporary directory ./t.  Usage: install_recorders.sh <build bin> <build tree> [dir]
bin=$1 build=$2 dir=${3:-bin}
mkdir -p "$dir" t
ln -sf "$bin/vxcppc" "$dir/vxcppc"
for tool in vxfe vxcgen vxcasm vxlink vxlib; do
  ln -sf "$build/tests/support/recorder/vxrecorder" "$dir/$tool"
done
