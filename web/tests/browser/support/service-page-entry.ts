// Test page bundle: the real service client and settings store, plus the model helpers a page
// would use to edit a Control Set and the calibration reader, exposed to the browser test.
import { parseCalibration } from '../../../calibration/parseCalibration';
import { createAction } from '../../../controls/actions';
import { regionFromDrag } from '../../../controls/regions';
import * as client from '../../../service/serviceClient';
import * as settings from '../../../service/settingsStore';

Object.assign(globalThis, { wrenlow: { client, settings, createAction, regionFromDrag, parseCalibration } });
