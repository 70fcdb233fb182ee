// What the page's web processes are and what they use, read from /proc.
import { readFileSync } from 'node:fs';

// The page's web content processes: descendants of the driver named WebKitWebProcess.
export function webProcesses(driverPid) {
  const children = (pid) => {
    try {
      return readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number);
    } catch {
      return [];
    }
  };
  const all = [];
  const walk = (pid) => children(pid).forEach((c) => { all.push(c); walk(c); });
  walk(driverPid);
  return all.filter((pid) => readFileSync(`/proc/${pid}/comm`, 'utf8').trim().startsWith('WebKitWebProces'));
}

// Proportional set size in MiB, from /proc/<pid>/smaps_rollup.
export function pssMiB(pids) {
  return pids.reduce((sum, pid) => sum + Number(/^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] || 0), 0) / 1024;
}

// Resident set size in MiB, from /proc/<pid>/status: cheap enough to sample often.
export function rssMiB(pids) {
  return pids.reduce((sum, pid) => sum + Number(/^VmRSS:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] || 0), 0) / 1024;
}

// CPU time (user + system) in ms from a /proc stat file: unlike wall time it does
// not grow when other programs load the machine.
function statCpuMs(file) {
  const fields = readFileSync(file, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) * 10; // clock ticks of 10 ms
}

// Of all threads of the processes, summed.
export const cpuMs = (pids) => pids.reduce((sum, pid) => sum + statCpuMs(`/proc/${pid}/stat`), 0);

// Of each process's main thread alone (the one that runs the page's scripts, style,
// layout and painting), summed; from the scheduler's run time in nanoseconds, so that
// a step of a few milliseconds is not rounded to a tick of 10.
const runTimeMs = (pid) => Number(readFileSync(`/proc/${pid}/task/${pid}/schedstat`, 'utf8').split(' ')[0]) / 1e6;
export const mainThreadCpuMs = (pids) => pids.reduce((sum, pid) => sum + runTimeMs(pid), 0);
