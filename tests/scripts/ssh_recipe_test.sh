#!/usr/bin/env bash
# The README's recipe across hosts, run for real over ssh: an sshd on the
# loopback, with keys made for the run, is the other host, and catpath is
# named there by its absolute path.  Exits 77 (skipped) where sshd cannot
# start or be reached.
# Usage: ssh_recipe_test.sh CATPATH
set -euo pipefail
here=$(dirname "$(realpath "$0")")
catpath=$(realpath "$1")
sshd=/usr/sbin/sshd
skip() { echo "skipped: $*"; exit 77; }
[ -x "$sshd" ] || skip "no $sshd (Debian's openssh-server)"
command -v ssh >/dev/null || skip "no ssh client (Debian's openssh-client)"
work=$(mktemp -d)
cleanup() {
  [ -s "$work/sshd.pid" ] && kill "$(cat "$work/sshd.pid")" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/user_key"
cp "$work/user_key.pub" "$work/authorized_keys"
chmod 600 "$work/authorized_keys"
port=$((20000 + RANDOM % 20000))
cat >"$work/sshd_config" <<CONFIG
Port $port
ListenAddress 127.0.0.1
HostKey $work/host_key
AuthorizedKeysFile $work/authorized_keys
PidFile $work/sshd.pid
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
CONFIG
cat >"$work/ssh_config" <<CONFIG
Host catpath-test
  HostName 127.0.0.1
  Port $port
  User $(id -un)
  IdentityFile $work/user_key
  StrictHostKeyChecking no
  UserKnownHostsFile /dev/null
  LogLevel ERROR
  BatchMode yes
CONFIG
# sshd wants its privilege separation folder when it runs as root.
[ "$(id -u)" -ne 0 ] || mkdir -p /run/sshd
"$sshd" -f "$work/sshd_config" -E "$work/sshd.log" || skip "sshd did not start: $(tail -n 3 "$work/sshd.log")"
for _ in $(seq 50); do
  ssh -F "$work/ssh_config" catpath-test true 2>/dev/null && break
  sleep 0.1
done
ssh -F "$work/ssh_config" catpath-test true || skip "sshd does not answer: $(tail -n 3 "$work/sshd.log")"
# Blocks of 1 MB: each piece costs an ssh session.
bash "$here/parallel_recipe_test.sh" "$catpath" 1M "$work/ssh_config" catpath-test
