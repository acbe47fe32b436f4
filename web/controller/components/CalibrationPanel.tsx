/** The calibration panel: camera choice, saved calibrations, checklist, buttons and sliders. */
import {
  countDoneGestures,
  isCalibrationComplete,
  TOTAL_CALIBRATION_GESTURES,
} from '../../calibration/calibrationProfile';
import { savedCalibrationOptionText } from '../context/accountCalibrations';
import {
  applySavedCalibration,
  cameraOptionValue,
  chooseListedCamera,
  deleteSavedCalibration,
  renameSavedCalibration,
  setCalibrationSetting,
  type CalibrationSlider,
} from '../handlers/calibrationChoice';
import { quickCentre } from '../roads/quickCentre';
import { accountCalibrations } from '../context/derived';
import { startCalibration } from '../roads/wizard';
import { useController, useShown } from './ControllerProvider';

const CHECKLIST = [
  'Keep the camera still and sit where your full face is clearly visible.',
  'Use even front lighting and keep your eyes/face unobstructed.',
  'Make one comfortable movement at a time and return to centre when prompted.',
  'Skip only a movement you cannot comfortably perform.',
];

interface SliderProps {
  field: CalibrationSlider;
  label: string;
  value: number;
  shown: string;
  min: number;
  max: number;
  step: number;
}

function Slider({ field, label, value, shown, min, max, step }: SliderProps) {
  const ctx = useController();
  return (
    <label>
      {label}
      <strong>{shown}</strong>
      <input
        type="range"
        min={min}
        max={max}
        step={step}
        value={value}
        onChange={(event) => setCalibrationSetting(ctx, field, Number(event.target.value))}
      />
    </label>
  );
}

export function CalibrationPanel() {
  const ctx = useController();
  const record = useShown((s) => s.currentCalibration);
  const message = useShown((s) => s.calibrationMessage);
  const syncStatus = useShown((s) => s.syncStatus);
  const calibrating = useShown((s) => s.calibrating);
  const cameraOn = useShown((s) => s.cameraOn);
  const controlActive = useShown((s) => s.controlActive);
  const startupProgress = useShown((s) => s.startupProgress);
  const trackingCheck = useShown((s) => s.trackingCheck);
  const cameraList = useShown((s) => s.cameraList);
  const selectedCameraId = useShown((s) => s.selectedCameraId);
  const selectedId = useShown((s) => s.selectedAccountCalibrationId);
  const bootstrap = useShown((s) => s.bootstrap);
  const saved = accountCalibrations(bootstrap);
  const complete = isCalibrationComplete(record);
  // The select shows its first calibration when none of the list is chosen; the buttons act on
  // the one it shows.
  const selected = saved.find((entry) => entry.id === selectedId) ?? saved[0];
  const onSelected = (act: (entry: NonNullable<typeof selected>) => void) => () => {
    if (selected) act(selected);
  };
  const savedDisabled = cameraOn || !selected;
  return (
    <article className="panel">
      <div className="panel-title">
        <div>
          <span className="eyebrow">CALIBRATION</span>
          <h3>
            {complete
              ? `${record.quality} · ready`
              : `${countDoneGestures(record)}/${TOTAL_CALIBRATION_GESTURES} complete`}
          </h3>
        </div>
        <span className={complete ? 'pill synced' : 'pill local'}>{complete ? 'Ready' : 'Required'}</span>
      </div>
      <p className="calibration-hint">{message}</p>
      {syncStatus && <p className="sync-status">{syncStatus}</p>}
      {!calibrating && (
        <div className="calibration-checklist">
          <strong>Before calibration</strong>
          <ul>
            {CHECKLIST.map((item) => (
              <li key={item}>{item}</li>
            ))}
          </ul>
        </div>
      )}
      <label className="camera-choice">
        Camera
        <select
          value={selectedCameraId}
          disabled={cameraOn}
          onChange={(event) => void chooseListedCamera(ctx, event.target.value)}
        >
          <option value="">Default camera</option>
          {cameraList.map((camera, index) => (
            <option key={`${camera.deviceId}-${index}`} value={cameraOptionValue(camera, index)}>
              {camera.label || `Camera ${index + 1}`}
            </option>
          ))}
        </select>
      </label>
      {saved.length > 0 && (
        <div className="saved-calibration-row">
          <label>
            Saved calibration
            <select
              value={selected?.id ?? ''}
              disabled={cameraOn}
              onChange={(event) => ctx.store.patch({ selectedAccountCalibrationId: event.target.value })}
            >
              {saved.map((entry) => (
                <option key={entry.id} value={entry.id}>
                  {savedCalibrationOptionText(entry)}
                </option>
              ))}
            </select>
          </label>
          <div className="button-row">
            <button
              type="button"
              className="secondary"
              disabled={savedDisabled}
              onClick={onSelected((entry) => applySavedCalibration(ctx, entry))}
            >
              Use saved
            </button>
            <button
              type="button"
              className="text-button"
              disabled={savedDisabled}
              onClick={onSelected((entry) => void renameSavedCalibration(ctx, entry))}
            >
              Rename
            </button>
            <button
              type="button"
              className="text-button warn"
              disabled={savedDisabled}
              onClick={onSelected((entry) => void deleteSavedCalibration(ctx, entry))}
            >
              Delete
            </button>
          </div>
        </div>
      )}
      <div className="button-row">
        <button
          type="button"
          className="secondary"
          disabled={controlActive || startupProgress !== null || trackingCheck !== 'READY'}
          onClick={() => void startCalibration(ctx)}
        >
          {complete ? 'Recalibrate' : 'Calibrate camera'}
        </button>
        <button type="button" className="secondary" disabled={!controlActive} onClick={() => quickCentre(ctx)}>
          Quick Centre
        </button>
      </div>
      <div className="calibration-sliders">
        <Slider
          field="sensitivity"
          label="Sensitivity "
          value={record.sensitivity}
          shown={`${Math.round(record.sensitivity * 100)}%`}
          min={0}
          max={1}
          step={0.05}
        />
        <Slider
          field="activationHoldMs"
          label="Hold "
          value={record.activationHoldMs}
          shown={`${record.activationHoldMs} ms`}
          min={120}
          max={600}
          step={20}
        />
        <Slider
          field="neutralZone"
          label="Neutral zone "
          value={record.neutralZone}
          shown={`${Math.round(record.neutralZone * 100)}%`}
          min={0.02}
          max={0.35}
          step={0.01}
        />
      </div>
    </article>
  );
}
