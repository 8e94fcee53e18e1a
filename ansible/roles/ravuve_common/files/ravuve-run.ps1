# Runs ravuve-cli.exe once on a Windows site, for run.yml through ansible.builtin.script, which
# ansible-core runs on Windows without the ansible.windows collection.
#   ravuve-run.ps1 REQUEST
# REQUEST is base64 of a UTF-8 JSON object, so that no character of it means anything to
# PowerShell or to the command line on its way here:
#   cli     the program; %VARIABLES% in it are expanded (%ProgramFiles%\...)
#   argv    its arguments, each passed to it as it is
#   folder  null, or the folder to make and run it in; %VARIABLES% in it are expanded
#   page    null, or a file in folder whose bytes to send back after the run (null where the
#           run wrote none)
# Prints one line of JSON, last: {"rc", "stdout", "stderr", "page"} in this order, the three texts
# as base64 of the bytes the program wrote, or {"error"} where it could not be run. Exits 0 either
# way: run.yml judges the exit code.
param([Parameter(Mandatory = $true)][string]$Request)
$ErrorActionPreference = 'Stop'

# One argument as CommandLineToArgvW reads it back: quoted where it is empty or holds a space, a
# tab or a quote; a backslash doubled only before a quote and before the closing quote.
function ConvertTo-Argument([string]$Text) {
    if ($Text.Length -gt 0 -and $Text -notmatch '[\s"]') { return $Text }
    $backslash = [char]'\'
    $quoted = New-Object System.Text.StringBuilder
    [void]$quoted.Append('"')
    $backslashes = 0
    foreach ($character in $Text.ToCharArray()) {
        if ($character -eq $backslash) { $backslashes++; continue }
        if ($character -eq '"') { [void]$quoted.Append($backslash, 2 * $backslashes + 1) }
        elseif ($backslashes -gt 0) { [void]$quoted.Append($backslash, $backslashes) }
        [void]$quoted.Append($character)
        $backslashes = 0
    }
    if ($backslashes -gt 0) { [void]$quoted.Append($backslash, 2 * $backslashes) }
    [void]$quoted.Append('"')
    return $quoted.ToString()
}

function ConvertTo-Base64([System.IO.MemoryStream]$Bytes) {
    return [System.Convert]::ToBase64String($Bytes.ToArray())
}

try {
    $json = [System.Text.Encoding]::UTF8.GetString([System.Convert]::FromBase64String($Request))
    $order = $json | ConvertFrom-Json
    $start = New-Object System.Diagnostics.ProcessStartInfo
    $start.FileName = [System.Environment]::ExpandEnvironmentVariables($order.cli)
    $start.Arguments = (@($order.argv) | ForEach-Object { ConvertTo-Argument ([string]$_) }) -join ' '
    $start.UseShellExecute = $false
    $start.CreateNoWindow = $true
    $start.RedirectStandardOutput = $true
    $start.RedirectStandardError = $true
    if ($order.folder) {
        $folder = [System.Environment]::ExpandEnvironmentVariables($order.folder)
        [void](New-Item -ItemType Directory -Force -Path $folder)
        $start.WorkingDirectory = $folder
    }
    $process = [System.Diagnostics.Process]::Start($start)
    # Both streams are read at once, so that neither fills its pipe while the other is waited on.
    $stdout = New-Object System.IO.MemoryStream
    $stderr = New-Object System.IO.MemoryStream
    $stderrCopy = $process.StandardError.BaseStream.CopyToAsync($stderr)
    $process.StandardOutput.BaseStream.CopyTo($stdout)
    $stderrCopy.Wait()
    $process.WaitForExit()
    $page = $null
    if ($order.folder -and $order.page) {
        $pagePath = Join-Path $start.WorkingDirectory $order.page
        if (Test-Path -LiteralPath $pagePath -PathType Leaf) {
            $page = [System.Convert]::ToBase64String([System.IO.File]::ReadAllBytes($pagePath))
        }
    }
    $answer = [ordered]@{
        rc = $process.ExitCode; stdout = ConvertTo-Base64 $stdout; stderr = ConvertTo-Base64 $stderr; page = $page
    }
} catch {
    $answer = [ordered]@{ error = $_.Exception.Message }
}
Write-Output (ConvertTo-Json -Compress $answer)
